// The bare single-file transfers of the scripted HTTP storage: encrypted stepped uploads with
// their retry rules, and downloads fetched encrypted and decrypted into the hidden file that
// Storage puts in place.

#include "AppLog.h"
#include "DateText.h"
#include "FileManagerUtil.h"
#include "MorvaneStorage.h"
#include "ProgressReporter.h"
#include "StorageError.h"
#include "TransferFiles.h"
#include "kcsmv_handles.h"

namespace kc {
namespace {

using TransferFiles::besideTarget;
using TransferFiles::TemporaryFile;

constexpr char kDeviceId[] = "rznzo";
constexpr char kAbortMode[] = "abort";
// The one status in a storage error after which an upload is run a second time.
constexpr int kRefusedStatus = 400;

// The number alone does not decide: a storage error may carry the same code with another meaning,
// so it never counts as a cancel here.
bool isCancel(const Error& error) {
  return !StorageError::isStorageError(error) && error.code == StorageCode::kCancelled;
}

bool isRefusal(const Error& error) {
  return StorageError::isStorageError(error) && error.code == kRefusedStatus;
}

// The service answered with an HTTP error.
bool isAnswered(const Error& error) {
  return StorageError::isStorageError(error) && StorageError::type(error) == KCSMV_ERROR_HTTP;
}

}  // namespace

// Makes room at the target first, then runs the upload at most twice. The outcome is left in
// error(), which each run clears at its start, so a successful second run leaves no trace of the
// first failure.
void MorvaneStorage::_uploadFileFromLocalPath(const LocalFile& localFile, const QString& cloudPath,
                                              const QDateTime& modDate, const QString& conflictMode,
                                              const TransferCallback& callback) {
  const QString& localPath = localFile.path();
  setError(std::nullopt);
  movedToTrash_.clear();
  const std::optional<QString> target = moveAsideForUpload(cloudPath);
  // Every path that returns nothing has set an error first, so error() can be dereferenced here.
  if (!target) {
    KC_LOG("", "Failed:Storage::remove:[%s]", qUtf8Printable(error()->description));
    return;
  }

  KC_LOG("", "[UPLOAD FROM \"%s\" TO \"%s\"] START", qUtf8Printable(localPath), qUtf8Printable(cloudPath));
  const quint64 reported = uploadFromLocalPathEx(localFile, *target, modDate, conflictMode, callback);
  // Only status 400 leads to a second run. That run encrypts the file again and opens a new
  // client, but moves nothing aside, since the first pass already did. It is given the count the
  // first run reported, so its reporter does not begin from the default.
  if (const std::optional<Error> failure = error(); failure && isRefusal(*failure)) {
    KC_LOG("", "RETRY");
    uploadFromLocalPathEx(localFile, *target, modDate, conflictMode, callback, reported);
  }
  KC_LOG("", "[UPLOAD FROM \"%s\" TO \"%s\"] FINISHED", qUtf8Printable(localPath), qUtf8Printable(cloudPath));
}

// The upload lands on its name in normal form C, in the folder as the path spells it or, when the
// service has no folder of that spelling, in normal form C; what the folder holds under that name
// (matched exactly first, then in normal form C) is what it replaces.
std::optional<QString> MorvaneStorage::moveAsideForUpload(const QString& cloudPath) {
  const QString given = newItemPath(cloudPath);
  const qsizetype slash = given.lastIndexOf(QLatin1Char('/'));
  // "/a/b.txt" has its last slash at 2 and gives "/a"; "/b.txt" has it at 0 and gives the root, as
  // does a path with no slash (-1).
  const QString folder = slash > 0 ? given.left(slash) : QStringLiteral("/");
  QString target;
  QList<CloudEntry> entries;
  // Each pass overwrites both values, so afterwards the target and the entries belong to the same
  // spelling of the folder.
  exactThenComposed({folder}, [&](bool composed) {
    target = spelled(composed, given);
    entries = _getList(spelled(composed, folder));
  });
  if (isMissing(error())) {
    setError(std::nullopt);  // no folder, nothing to move: the upload itself reports the missing folder
    return target;
  }
  // With any other listing error it is unknown what is at the name, so nothing is moved and the
  // upload does not start.
  if (error()) return std::nullopt;
  // The exact pass covers the whole list before the second begins, so an exact match at the end
  // wins over an equivalent one at the start. The second pass treats "é" as one code point and as
  // "e" plus a combining accent as equal. The result points into entries, which must stay
  // unchanged while it is used.
  const auto find = [&entries](const QString& name) -> const CloudEntry* {
    for (const CloudEntry& entry : entries)
      if (entry.name == name) return &entry;
    for (const CloudEntry& entry : entries)
      if (entry.name.normalized(QString::NormalizationForm_C) ==
          name.normalized(QString::NormalizationForm_C))
        return &entry;
    return nullptr;
  };
  // Without a slash lastIndexOf gives -1, so mid(0) takes the whole path as the name.
  const QString name = cloudPath.mid(cloudPath.lastIndexOf(QLatin1Char('/')) + 1);
  const CloudEntry* item = find(name);
  if (item && item->isDirectory) {
    // The folder stays: replacing it would put its whole tree in the trash.
    setError(Error{errorDomain(), kHttpConflict, QStringLiteral("A folder is at \"%1\".").arg(cloudPath)});
    return std::nullopt;
  }
  if (item) {
    deleteItem(item->path, false);
    // An item that is already missing is as good as moved, so the upload goes on; but only a
    // delete that succeeded is recorded in movedToTrash_.
    if (error() && !isMissing(error())) return std::nullopt;
    if (!error()) movedToTrash_.append(item->path);
  }
  // The thumbnail is secondary: if moving it fails, the upload still goes on and the error is
  // cleared below. A folder of that name is left alone.
  const CloudEntry* sibling = find(name + kThumbnailSuffix);
  if (sibling && !sibling->isDirectory) {
    deleteItem(sibling->path, false);
    if (!error()) movedToTrash_.append(sibling->path);
  }
  setError(std::nullopt);
  return target;
}

// Returns the progress count reported so far, also after a failure, which shows only in error().
// Exits before the reporter exists hand back alreadyReported unchanged, so the caller can pass the
// result straight to another run.
quint64 MorvaneStorage::uploadFromLocalPathEx(const LocalFile& localFile, const QString& cloudPath,
                                              const QDateTime& modDate, const QString& conflictMode,
                                              const TransferCallback& callback, quint64 alreadyReported) {
  const QString& localPath = localFile.path();
  setError(std::nullopt);
  if (callback) callback(TransferType::kStarted, localPath, 0);
  // Declared before the client that reads this path, so it is destroyed after it.
  const TemporaryFile encrypted(Util::temporaryFile());
  if (encrypted.path().isEmpty()) {
    failLocally(QStringLiteral("no temporary folder"));
    return alreadyReported;
  }
  if (const int result = cryptFile(FileCipher::kEncrypt, localFile, encrypted.path()); result != 0) {
    KC_LOG("", "Failed:Storage::cryptFile:inPath:outPath:[err=%d]", result);
    failLocally(QStringLiteral("cannot encrypt ") + localPath);
    return alreadyReported;
  }

  checkExpiration();
  const QByteArray encryptedPath = encrypted.path().toUtf8();
  const QByteArray cloud = newItemPath(cloudPath).toUtf8();
  const kcsmv::UploadClient upload(kcsmv_client_api_open_upload_client(
      client_.get(), encryptedPath.constData(), cloud.constData(), kDeviceId));
  if (!upload) {
    KC_LOG("", "kcsmv_client_api_open_upload_client");
    failLocally(QStringLiteral("cannot open the upload"));
    return alreadyReported;
  }
  const quint64 total = kcsmv_upload_client_get_total_size(upload.get());
  // Written by sendParts and read through the reporter's function; being atomic, it can be read
  // from another thread during a step. The function holds it by reference, so it must be declared
  // before the reporter.
  std::atomic<quint64> sent{0};
  ProgressReporter reporter(
      callback, localPath, [&sent] { return sent.load(); }, alreadyReported);
  // The upload client keeps the two texts until it is closed.
  const QByteArray timestamp = Util::yyyymmddhhmmss(modDate).toUtf8();
  const QByteArray mode = conflictMode.toUtf8();
  checkExpiration();
  // Without a key there is nothing to send and nothing to abort, so both later steps test for it.
  const std::optional<QByteArray> contentKey = beginUpload(upload.get(), timestamp, mode);
  if (contentKey && sendParts(upload.get(), *contentKey, sent)) {
    reporter.complete(total);
    if (callback) callback(TransferType::kFinished, localPath, total);
  }
  // Stopped after success and failure alike, before a possible abort step and before its count is
  // read for the return value.
  reporter.stop();
  if (const std::optional<Error> failure = error();
      contentKey && failure && (isCancel(*failure) || isAnswered(*failure)))
    abortUpload(upload.get(), *contentKey);
  return reporter.reported();
}

// Two checks must pass: the call itself, and then the answer parsed from its text, which must
// report success and carry a key. Either failure sets the error and yields no key.
std::optional<QByteArray> MorvaneStorage::beginUpload(kcsmv_upload_client* upload,
                                                      const QByteArray& timestamp,
                                                      const QByteArray& conflictMode) {
  const kcsmv::Result begun(kcsmv_upload_client_begin(upload));
  if (!begun || !begun->ok) {
    setError(clientFailure("kcsmv_upload_client_begin"));
    return std::nullopt;
  }
  // A missing date is passed as null, not as an empty text.
  kcsmv_upload_client_set_timestamp(upload, timestamp.isEmpty() ? nullptr : timestamp.constData());
  kcsmv_upload_client_set_conflictmode(upload, conflictMode.constData());
  const kcsmv::UploadRecord begin(kcsmv_api_result_parse_upload(kcsmv_api_result_get_string(begun.get())));
  if (!kcsmv::reportsSuccess(begin) || !begin->content_key) {
    KC_LOG("", "Failure: upload_ex_begin");
    failLocally(QStringLiteral("the upload was not begun"));
    return std::nullopt;
  }
  // Copied, because the record that owns the key is released on return.
  return QByteArray(begin->content_key);
}

bool MorvaneStorage::sendParts(kcsmv_upload_client* upload, const QByteArray& contentKey,
                               std::atomic<quint64>& sent) {
  checkExpiration();
  for (;;) {
    // The expiration check comes after the wait, so that time spent waiting is taken into account
    // before the step.
    waitBeforeStep();
    checkExpiration();
    // Zeroed for each step, so a step that fills in nothing reads as done = 0 and is stopped by
    // the check below.
    kcsmv_progress_t progress{};
    const kcsmv::Result step(kcsmv_upload_client_next(upload, &progress, contentKey.constData()));
    if (!step || !step->ok) {
      setError(clientFailure("kcsmv_upload_client_next"));
      return false;
    }
    const char* text = kcsmv_api_result_get_string(step.get());
    const kcsmv::UploadRecord answer(kcsmv_api_result_parse_upload(text));
    if (!kcsmv::reportsSuccess(answer) || !answer->content_key) {
      KC_LOG("", "Failure: upload_ex_next Bad Status\n%s\n", text ? text : "");
      failLocally(QStringLiteral("the service refused an upload step"));
      return false;
    }
    // A step that moves nothing would repeat for ever.
    if (progress.done <= sent) {
      KC_LOG("", "Failure: upload_ex_next sent nothing");
      failLocally(QStringLiteral("an upload step sent nothing"));
      return false;
    }
    // The check above keeps this difference above zero, and it must be taken before sent is
    // overwritten.
    stepDone(progress.done - sent);
    sent = progress.done;
    if (progress.finished) return true;
  }
}

// The service may keep what the failed run sent (a run that got no answer is not aborted: the
// abort would wait out the same time-out again). One step of the run's own upload in the mode
// "abort" drops it, also after the final failure, so that the service keeps no upload nobody
// finishes. The run's failure stays.
void MorvaneStorage::abortUpload(kcsmv_upload_client* upload, const QByteArray& contentKey) {
  const std::optional<Error> failure = error();
  kcsmv_upload_client_set_conflictmode(upload, kAbortMode);
  checkExpiration();
  // A single step without a progress record, since no count is needed from it.
  const kcsmv::Result aborted(kcsmv_upload_client_next(upload, nullptr, contentKey.constData()));
  // The returned error is dropped, so a failed abort does not hide why the upload failed.
  if (!aborted || !aborted->ok) clientFailure("kcsmv_upload_client_next");
  setError(failure);
}

std::optional<quint64> MorvaneStorage::_downloadFileFromCloudPath(const QString& cloudPath,
                                                                  const QString& plainPath, quint64 fileSize,
                                                                  const TransferCallback& callback) {
  quint64 bytes = 0;
  exactThenComposed({cloudPath}, [&](bool composed) {
    // The last argument stays the path as the caller gave it, so callbacks name that one whichever
    // spelling is being tried.
    bytes = downloadFromCloudPathEx(spelled(composed, cloudPath), plainPath, fileSize, callback, cloudPath);
  });
  // The error decides, not the count: a failed attempt returns 0, which by itself would not show a
  // failure.
  if (error()) return std::nullopt;
  return bytes;
}

quint64 MorvaneStorage::downloadFromCloudPathEx(const QString& cloudPath, const QString& plainPath,
                                                quint64 fileSize, const TransferCallback& callback,
                                                const QString& reportPath) {
  setError(std::nullopt);
  const TemporaryFile encrypted(besideTarget(plainPath, ".crypt"));
  checkExpiration();
  const QByteArray cloud = cloudPath.toUtf8();
  const QByteArray encryptedPath = encrypted.path().toUtf8();
  const kcsmv::DownloadClient download(kcsmv_client_api_open_download_client(
      client_.get(), cloud.constData(), encryptedPath.constData(), fileSize));
  if (!download) {
    KC_LOG("", "Failed:kcsmv_client_api_open_download_client");
    failLocally(QStringLiteral("cannot open the download"));
    return 0;
  }
  // Reads the count from the raw handle, so the client must outlive the reporter; being declared
  // earlier, it is destroyed later, also on the early returns.
  ProgressReporter reporter(callback, reportPath, [dc = download.get()] {
    return kcsmv_download_client_get_current_downloaded_size(dc);
  });
  const std::optional<quint64> fetched = fetchDownload(download.get());
  if (!fetched) return 0;
  // Progress covers the encrypted bytes fetched, so it is complete before decryption starts. A
  // failure to decrypt can therefore still follow full progress, and the value returned is this
  // count, not the size of the plain file.
  reporter.complete(*fetched);
  if (const int result = cryptFile(FileCipher::kDecrypt, encrypted.path(), plainPath); result != 0) {
    KC_LOG("", "Failed:Storage::cryptFile:inPath:outPath:[err=%d]", result);
    failLocally(QStringLiteral("cannot decrypt ") + cloudPath);
    return 0;
  }
  return *fetched;
}

// Begins the download and fetches it with one call, where an upload loops over steps. Returns the
// bytes done, or nothing with the error set.
std::optional<quint64> MorvaneStorage::fetchDownload(kcsmv_download_client* download) {
  checkExpiration();
  const kcsmv::Result begun(kcsmv_download_client_begin(download));
  if (!begun || !begun->ok) {
    setError(clientFailure("kcsmv_download_client_begin"));
    return std::nullopt;
  }
  const kcsmv::DownloadRecord begin(
      kcsmv_api_result_parse_download(kcsmv_api_result_get_string(begun.get())));
  if (!kcsmv::reportsSuccess(begin) || !begin->file_key) {
    KC_LOG("", "Failed:kcsmv_api_result_parse_download");
    failLocally(QStringLiteral("the download was not begun"));
    return std::nullopt;
  }
  checkExpiration();
  kcsmv_progress_t progress{};
  // The key is used uncopied, as begin owns it and lives until the function returns.
  if (!kcsmv_download_client_next(download, &progress, begin->file_key)) {
    setError(clientFailure("kcsmv_download_client_next"));
    return std::nullopt;
  }
  return progress.done;
}

}  // namespace kc
