// The single-file transfers of the engine's storage backend: encrypted uploads and downloads in
// chunks of one engine block. The cipher runs chunk by chunk beside the transfer: an upload
// encrypts and signs each chunk as it reads it from the local file, on a thread of its own while
// the chunk before it is written; a download decrypts each chunk into the hidden file beside the
// target on a thread of its own while the chunk after it is read.
#include <QFile>
#include <algorithm>
#include <memory>

#include "AppLog.h"
#include "FileManagerUtil.h"
#include "OrvantaCall.h"
#include "OrvantaDownloadWriter.h"
#include "OrvantaPath.h"
#include "OrvantaStorage.h"
#include "OrvantaUploadChunks.h"
#include "OrvantaUploadWrites.h"
#include "ProgressReporter.h"
#include "StorageError.h"
#include "StringUtil.h"
#include "VentrixAPI.h"

namespace kc {
namespace {

constexpr qint64 kChunkSize = 65536;
constexpr int kFileType = 2;
constexpr int kReadMode = 0;
constexpr int kWriteMode = 1;

// -112 after a repeated insert may name the entry the first, unanswered attempt created.
const OrvantaCallRule kInsertFile{"API_FileInsert", {}, {OrvantaStorage::kNameExists}};
const OrvantaCallRule kOpen{"API_FileOpen"};
const OrvantaCallRule kWrite{"API_FileWrite"};
const OrvantaCallRule kRead{"API_FileRead"};
const OrvantaCallRule kClose{"API_FileClose"};

QString number(quint64 value) { return QString::number(value); }

Error localFailure(const QString& reason) {
  return Error{StorageDomain::kOrvanta, StorageCode::kLocalFailure, reason};
}

Error cipherFailure(int result, const QString& reason) {
  KC_LOG("", "Failed:Storage::cryptFile:inPath:outPath:[err=%d]", result);
  return localFailure(reason);
}

}  // namespace

struct OrvantaStorage::Upload {
  Upload(const QByteArray& key, const LocalFile& localFile) : encrypted(key, localFile) {}

  QString cloudPath;
  QDateTime modDate;
  FileCipher::EncryptedReader encrypted;  // the local file, encrypted as it is read
  quint64 size = 0;                       // of the encrypted form
  std::atomic<quint64> position{0};       // read by the progress reporter
  std::optional<quint64> entry;           // the entry this upload created or took over
  bool open = false;                      // the entry is open for writing
};

void OrvantaStorage::_uploadFileFromLocalPath(const LocalFile& localFile, const QString& cloudPath,
                                              const QDateTime& modDate, const QString&,
                                              const TransferCallback& callback) {
  const QString& localPath = localFile.path();
  KC_LOG("", "[upload from \"%s\" to \"%s\"]", qUtf8Printable(localPath), qUtf8Printable(cloudPath));
  setError(std::nullopt);
  movedToTrash_.clear();
  if (!moveAsideForUpload(cloudPath)) {
    KC_LOG("", "Failed:Storage::remove:[%s]", qUtf8Printable(error()->description));
    return;
  }
  if (callback) callback(TransferType::kStarted, cloudPath, 0);

  // Each chunk is encrypted just before it is sent, so no encrypted copy of the file is made.
  const std::optional<QByteArray> key = fileKey();
  if (!key) {
    setError(cipherFailure(FileCipher::kCipherFailure, QStringLiteral("cannot encrypt ") + localPath));
    return;
  }
  Upload upload(*key, localFile);
  upload.cloudPath = cloudPath;
  upload.modDate = modDate;
  if (!upload.encrypted.open()) {
    setError(localFailure(QStringLiteral("cannot read ") + localPath));
    return;
  }
  upload.size = upload.encrypted.size();

  ProgressReporter reporter(callback, localPath, [&upload] { return upload.position.load(); });
  sendUpload(upload);
  if (error()) {
    reporter.stop();
    undoUpload(upload);
    return;
  }
  reporter.complete(upload.size);
  if (callback) callback(TransferType::kFinished, cloudPath, upload.size);
}

bool OrvantaStorage::moveAsideForUpload(const QString& cloudPath) {
  for (const QString& path : {cloudPath, cloudPath + kThumbnailSuffix}) {
    const bool sibling = path != cloudPath;
    QString resolved;
    bool isFolder = false;
    const std::optional<quint64> item = fileNumberFromPath(path, &resolved, &isFolder);
    if (!item) {
      if (!sibling && error()->code != StorageCode::kStorageOver) return false;
      setError(std::nullopt);  // nothing there, or a sibling that cannot be looked at
      continue;
    }
    if (isFolder) {
      if (sibling) continue;
      // The folder stays: replacing it would put its whole tree in the trash.
      setError(Error{StorageDomain::kOrvanta, OrvantaStorage::kNameExists,
                     QStringLiteral("A folder is at \"%1\".").arg(cloudPath)});
      return false;
    }
    if (std::optional<Error> failure = moveToTrash(*item, resolved)) {
      if (sibling) continue;
      // Gone already (another device's cleanup, or a service that came back without it): as good
      // as moved aside, with nothing to bring back.
      if (failure->domain == StorageDomain::kOrvanta && failure->code == OrvantaStorage::kNoSuchItem) {
        KC_LOG("", "[upload replaces \"%s\", which is gone already]", qUtf8Printable(cloudPath));
        continue;
      }
      setError(failure);
      return false;
    }
    movedToTrash_.append({path, *item});
  }
  return true;
}

void OrvantaStorage::sendUpload(Upload& upload) {
  const QString parent = Util::normalizationFormC(OrvantaPath::parentPath(upload.cloudPath));
  const QString name = Util::normalizationFormC(OrvantaPath::lastName(upload.cloudPath));
  const std::optional<quint64> parentNumber = parentFolderForInsert(parent);
  if (!parentNumber) return;
  const std::u16string wideName = name.toStdU16String();
  API_PKT_FILINS_RES_DATA inserted{};
  OrvantaCall::Outcome outcome = OrvantaCall::run(
      *this, kInsertFile, number(*parentNumber) + name + QString::number(kFileType),
      [&](const char* snack, const char* auth) {
        return API_FileInsert(snack, auth, *parentNumber, wideName.c_str(), kFileType, &inserted);
      });
  if (outcome.error) {
    setError(outcome.error);
    return;
  }
  if (outcome.result == OrvantaStorage::kNameExists &&
      (inserted.item.type != kFileType || inserted.item.up_ok_flag == 1)) {
    KC_LOG("", "Failed:API_FileInsert[err=%d]", OrvantaStorage::kNameExists);
    setError(OrvantaCall::error(OrvantaStorage::kNameExists));
    return;
  }
  const quint64 file = inserted.item.usr_fileno;
  upload.entry = file;

  API_PKT_FILOPN_RES_DATA opened{};
  outcome = OrvantaCall::run(*this, kOpen, number(file) + QString::number(kWriteMode) + number(upload.size),
                             [&](const char* snack, const char* auth) {
                               return API_FileOpen(snack, auth, file, kWriteMode, upload.size, &opened);
                             });
  if (outcome.error) {
    setError(outcome.error);
    return;
  }
  upload.open = true;

  static_assert(FileCipher::kPieceBytes == kChunkSize);
  OrvantaUploadChunks chunks(upload.encrypted, file);
  OrvantaUploadWrites writes([this, file](const OrvantaUploadChunks::Chunk& chunk) {
    const QByteArrayView data(chunk.data);
    API_PKT_FILWRI_RES_DATA written{};
    return OrvantaCall::run(
               *this, kWrite, chunk.fields,
               [&](const char* snack, const char* auth) {
                 return API_FileWrite(snack, auth, file, qint64(chunk.position), uint(data.size()),
                                      reinterpret_cast<const unsigned char*>(data.data()), &written);
               },
               data)
        .error;
  });
  const auto noteWritten = [&] {
    for (const quint64 bytes : writes.takeWritten()) {
      upload.position += bytes;
      stepDone(bytes);
    }
  };
  for (;;) {
    waitBeforeStep();
    noteWritten();
    if (cancelFlag()) {
      setError(StorageError::cancelled(errorDomain()));
      return;
    }
    OrvantaUploadChunks::Chunk chunk = chunks.next();
    if (chunk.result != 0) {
      setError(cipherFailure(chunk.result, QStringLiteral("cannot encrypt ") + upload.cloudPath));
      return;
    }
    if (chunk.data.isEmpty() || !writes.start(std::move(chunk))) break;
  }
  const std::optional<Error> failure = writes.finish();
  noteWritten();
  if (failure) {
    setError(failure);
    return;
  }
  constexpr int kComplete = 1;
  API_PKT_FILCLS_RES_DATA closed{};
  outcome = OrvantaCall::run(*this, kClose, number(file) + QString::number(kComplete),
                             [&](const char* snack, const char* auth) {
                               return API_FileClose(snack, auth, file, kComplete, &closed);
                             });
  if (outcome.error) {
    setError(outcome.error);
    return;
  }
  upload.open = false;
  // Without a date the cloud keeps the time of the upload rather than 1970.
  if (upload.modDate.isValid()) setError(setModifyTime(file, upload.modDate));
}

// Only the entry this upload created is destroyed: the path may name another item by now. An
// entry still open is closed unfinished, also after its complete close failed: a failure stored
// against the file would only be answered again, and the engine would keep the file open.
void OrvantaStorage::undoUpload(const Upload& upload) {
  if (!upload.entry) return;
  const std::optional<Error> failure = error();
  const quint64 file = *upload.entry;
  if (upload.open) {
    constexpr int kUnfinished = 0;
    API_PKT_FILCLS_RES_DATA closed{};
    OrvantaCall::run(*this, kClose, number(file) + QString::number(kUnfinished),
                     [&](const char* snack, const char* auth) {
                       return API_FileClose(snack, auth, file, kUnfinished, &closed);
                     });
  }
  if (const std::optional<Error> destroyed = destroy(file))
    KC_LOG("", "Failed:Storage::remove:[%s]", qUtf8Printable(destroyed->description));
  setError(failure);
}

void OrvantaStorage::restorePreviousVersion(const QString&) {
  for (const auto& [path, item] : std::exchange(movedToTrash_, {})) {
    _restore(path, item);
    if (const std::optional<Error> failure = error())
      KC_LOG("", "Failed:Storage::restore:fileNumber:[%s]", qUtf8Printable(failure->description));
  }
}

std::optional<quint64> OrvantaStorage::_downloadFileFromCloudPath(const QString& cloudPath,
                                                                  const QString& plainPath, quint64 fileSize,
                                                                  const TransferCallback& callback) {
  setError(std::nullopt);
  const std::optional<quint64> item = fileNumberFromPath(cloudPath);
  if (!item) {
    KC_LOG("", "Failed:OrvantaStorage::fileNumberFromPath:[%s]", qUtf8Printable(error()->description));
    return std::nullopt;
  }
  const std::optional<QByteArray> key = fileKey();
  if (!key) {
    setError(cipherFailure(FileCipher::kCipherFailure, QStringLiteral("cannot decrypt ") + cloudPath));
    return std::nullopt;
  }
  std::atomic<quint64> position{0};
  ProgressReporter reporter(callback, cloudPath, [&position] { return position.load(); });
  const std::optional<quint64> received =
      receiveDownload(*item, *key, plainPath, fileSize, [&position](quint64 done) { position = done; });
  if (!received) return std::nullopt;
  reporter.complete(*received);
  return fileSize;
}

std::optional<quint64> OrvantaStorage::receiveDownload(quint64 item, const QByteArray& key,
                                                       const QString& plainPath, quint64 fileSize,
                                                       const std::function<void(quint64)>& progressed) {
  QFile out(plainPath);
  if (!out.open(QIODevice::WriteOnly)) {
    KC_LOG("", "Failed:NSFileHandle::fileHandleForWritingAtPath:");
    setError(localFailure(QStringLiteral("cannot write ") + plainPath));
    return std::nullopt;
  }
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  FileCipher::Stream decryption(FileCipher::kDecrypt, key);
  // The writer's failure, once the transfer has stopped.
  const auto writeFailure = [&](int result) {
    if (result == FileCipher::kFileFailure)
      setError(localFailure(QStringLiteral("cannot write ") + plainPath));
    else
      setError(cipherFailure(result, QStringLiteral("cannot decrypt file %1").arg(item)));
  };
  API_PKT_FILOPN_RES_DATA opened{};
  const OrvantaCall::Outcome outcome =
      OrvantaCall::run(*this, kOpen, number(item) + QString::number(kReadMode) + number(0),
                       [&](const char* snack, const char* auth) {
                         return API_FileOpen(snack, auth, item, kReadMode, 0, &opened);
                       });
  if (outcome.error) {
    setError(outcome.error);
    return std::nullopt;
  }

  // Each chunk is decrypted and written while the next one is read.
  const auto readAll = [&]() -> std::optional<quint64> {
    OrvantaDownloadWriter writer(decryption, out);
    quint64 position = 0;
    quint64 remaining = fileSize;
    for (;;) {
      waitBeforeStep();
      if (cancelFlag()) {
        setError(StorageError::cancelled(errorDomain()));
        return std::nullopt;
      }
      OrvantaDownloadWriter::Record* record = writer.record();
      if (!record) {
        writeFailure(writer.failure());
        return std::nullopt;
      }
      const OrvantaCall::Outcome read = OrvantaCall::run(
          *this, kRead, number(item) + number(position) + QString::number(kChunkSize),
          [&](const char* snack, const char* auth) {
            return API_FileRead(snack, auth, item, qint64(position), uint(kChunkSize), record);
          });
      if (cancelFlag()) {
        setError(StorageError::cancelled(errorDomain()));
        return std::nullopt;
      }
      if (read.error) {
        setError(read.error);
        return std::nullopt;
      }
      const quint32 size = record->data_size;
      if (size == 0) break;
      if (size > sizeof record->data) {
        KC_LOG("", "Failed:API_FileRead[data_size=%u]", size);
        setError(localFailure(QStringLiteral("the engine answered a read with %1 bytes").arg(size)));
        return std::nullopt;
      }
      writer.write(record);
      position += size;
      progressed(position);
      stepDone(size);
      remaining -= std::min<quint64>(remaining, size);
      if (remaining == 0) break;
    }
    if (const int result = writer.finish(); result != 0) {
      writeFailure(result);
      return std::nullopt;
    }
    return position;
  };
  const std::optional<quint64> received = readAll();
  out.close();
  const std::optional<Error> failure = error();
  API_PKT_FILCLS_RES_DATA closed{};
  OrvantaCall::run(
      *this, kClose, number(item) + QString::number(0),
      [&](const char* snack, const char* auth) { return API_FileClose(snack, auth, item, 0, &closed); });
  setError(failure);
  return received;
}

}  // namespace kc
