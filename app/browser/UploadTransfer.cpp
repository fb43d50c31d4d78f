/*
 * Measures an upload and then carries it out, both from the same list of planned items.
 * countUpload returns its totals and any error by value, while transferUpload leaves its outcome
 * in the storage object, to be read after it returns. uploadFailureMessageKey turns such an error
 * into the key of an alert.
 */
#include "UploadTransfer.h"

#include "AppLog.h"
#include "FileAttributeSource.h"
#include "FileManagerUtil.h"
#include "StorageError.h"

namespace kc {

// Padding adds at least one byte: 0 and 15 both give 16, and 16 gives 32.
quint64 paddedUploadSize(quint64 bytes) { return (bytes + 16) & ~quint64(15); }

UploadCount countUpload(const QList<UploadItem>& items, const std::atomic<bool>& cancelFlag) {
  UploadCount count;
  for (const UploadItem& item : items) {
    const quint64 bytes = Util::fileSizeAtPath(item.localPath, count.error, &cancelFlag);
    // On a failure the totals cover only what was added before it.
    if (count.error) {
      KC_LOG("", "Failed:NSFileManager::fileSizeAtPath:error:[%s]", qUtf8Printable(count.error->description));
      return count;
    }
    count.totalBytes += paddedUploadSize(bytes);
    const quint64 files = Util::fileNumAtPath(item.localPath, count.error, &cancelFlag);
    if (count.error) {
      KC_LOG("", "Failed:NSFileManager::fileNumAtPath:error:[%s]", qUtf8Printable(count.error->description));
      return count;
    }
    count.totalFiles += files;
  }
  return count;
}

void transferUpload(const QList<UploadItem>& items, Storage& storage, const TransferCallback& callback) {
  const FileAttributeSource& files = FileAttributeSource::system();
  // Clears an older error, which would otherwise look like a failed upload when every item is
  // skipped.
  storage.setError(std::nullopt);
  for (const UploadItem& item : items) {
    Error failure;
    const std::optional<FileAttributes> attributes = files.attributesOfItem(item.localPath, failure);
    if (!attributes && failure.code == ENOENT) {
      KC_LOG("", "Warning:No File[path=%s]", qUtf8Printable(item.localPath));
      continue;
    }
    // Only a missing file is skipped; after other failures the upload is still tried, with an
    // invalid date.
    if (!attributes)
      KC_LOG("", "Failed:NSFileManager::attributesOfItemAtPath:error:[%s]",
             qUtf8Printable(failure.description));
    if (!item.removeBefore.isEmpty()) storage.remove(item.removeBefore, true);
    storage.uploadFromLocalPath(item.localPath, item.cloudPath,
                                attributes ? attributes->modificationDate : QDateTime(), item.isDirectory,
                                QStringLiteral("overwrite"), callback);
    // Tested before the trash loop, so a failed upload leaves the case twins in place.
    if (const std::optional<Error> error = storage.error()) {
      KC_LOG("", "Failed:Storage::uploadFromLocalPath:toCloudPath:isDirectory:conflictMode:callback:[%s]",
             qUtf8Printable(error->description));
      return;
    }
    for (const QString& replaced : item.trashAfter) {
      storage.remove(replaced, false);
      if (const std::optional<Error> error = storage.error())
        KC_LOG("", "Failed:Storage::remove:[%s]", qUtf8Printable(error->description));
    }
    // Drops the error of a failed trash removal, which must not count as a failed upload.
    storage.setError(std::nullopt);
  }
}

std::optional<QString> uploadFailureMessageKey(const Error& error) {
  if (error.code == StorageCode::kCancelled) return std::nullopt;
  return Storage::meansStorageFull(error) ? QStringLiteral("storageOverErrorMessage")
                                          : QStringLiteral("uploadFileFailMessage");
}

}  // namespace kc
