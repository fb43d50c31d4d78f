// The single-file transfers of Storage, written once over the backends' bare upload and download:
// the capacity check and thumbnail around an upload, and the hidden file, date and replacement
// around a download.
#include <QFile>

#include "AppLog.h"
#include "FileManagerUtil.h"
#include "Server.h"
#include "Storage.h"
#include "StorageError.h"
#include "TransferFiles.h"

namespace kc {

void Storage::uploadFileFromLocalPath(const LocalFile& localFile, const QString& cloudPath,
                                      const QDateTime& modDate, const QString& conflictMode,
                                      const TransferCallback& callback) {
  uploadFileCheckingCapacity(localFile, cloudPath, modDate, conflictMode, callback);
}

bool Storage::uploadFileCheckingCapacity(const LocalFile& localFile, const QString& cloudPath,
                                         const QDateTime& modDate, const QString& conflictMode,
                                         const TransferCallback& callback) {
  setError(std::nullopt);
  if (storageIsOver()) {
    setError(StorageError::storageOver(errorDomain()));
    return false;
  }
  _uploadFileFromLocalPath(localFile, cloudPath, modDate, conflictMode, callback);
  if (!error()) createAndUploadThumbnailFromLocalPath(localFile, cloudPath, modDate, conflictMode, callback);
  return true;
}

// Only what is used already counts, not the size of the new file. The capacity is a count of
// gigabytes; read unsigned, a negative text cannot turn into a huge capacity.
bool Storage::storageIsOver() {
  const StorageInfo info = getStorageInfo();
  setError(std::nullopt);  // a failed query counts as nothing used
  const quint64 capacity = Server::sharedInstance().storageCapacity().toULongLong() << 30;
  return info.useSize > capacity;
}

void Storage::downloadFileFromCloudPath(const QString& cloudPath, const QString& localPath,
                                        const QDateTime& modDate, quint64 fileSize,
                                        const TransferCallback& callback) {
  KC_LOG("", "[download from \"%s\" to \"%s\"]", qUtf8Printable(cloudPath), qUtf8Printable(localPath));
  setError(std::nullopt);
  if (callback) callback(TransferType::kStarted, cloudPath, 0);
  const auto failLocally = [this](const QString& reason) {
    setError(Error{errorDomain(), StorageCode::kLocalFailure, reason});
  };
  const TransferFiles::TemporaryFile plain(TransferFiles::besideTarget(localPath, ".part"));
  std::optional<quint64> stored = 0;
  if (fileSize == 0) {
    if (QFile empty(plain.path()); !empty.open(QIODevice::WriteOnly)) {
      KC_LOG("", "Failed:NSFileManager::createFileAtPath:contents:attributes:");
      failLocally(QStringLiteral("cannot create ") + plain.path());
      return;
    }
  } else {
    stored = _downloadFileFromCloudPath(cloudPath, plain.path(), fileSize, callback);
    if (!stored) return;
  }
  if (modDate.isValid() && !Util::setModificationDate(plain.path(), modDate)) {
    KC_LOG("", "Failed:NSFileManager::setAttributes:ofItemAtPath:error:[%s]", qUtf8Printable(localPath));
    failLocally(QStringLiteral("cannot date ") + localPath);
    return;
  }
  if (const std::optional<QString> failure =
          TransferFiles::replaceLocalFile(plain.path(), localPath, flushedByCaller_)) {
    failLocally(*failure);
    return;
  }
  if (callback) callback(TransferType::kFinished, cloudPath, *stored);
}

}  // namespace kc
