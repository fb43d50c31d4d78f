// The folder transfers, thumbnails and file cipher of Storage, written once for every backend on
// top of the single-file transfers.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include "AppLog.h"
#include "Dispatch.h"
#include "FileAttributeSource.h"
#include "FileManagerUtil.h"
#include "ImageThumbnail.h"
#include "MoviePoster.h"
#include "Properties.h"
#include "Server.h"
#include "Storage.h"
#include "StorageError.h"
#include "StringUtil.h"
#include "ThumbnailFileManager.h"
#include "Validator.h"

namespace kc {
namespace {

// The size of the finished image, not a limit on its sides: a 300 by 200 picture also gives 128 by
// 128.
const QSize kPictureThumbnailSize(128, 128);
const QSize kMovieThumbnailSize(64, 64);
// The poster frame is decoded larger than the thumbnail, so that the thumbnail is scaled smoothly.
constexpr int kPosterFrameSide = 256;

// The suffix is what follows the last dot, so "a.tar.gz" is looked up as "gz". A name without a
// suffix, or a list that is not set, matches nothing.
bool hasExtensionIn(const QString& path, const std::optional<QStringList>& extensions) {
  const QString extension = QFileInfo(path).suffix();
  if (extension.isEmpty() || !extensions) return false;
  return extensions->contains(extension, Qt::CaseInsensitive);
}

// A path that does not exist is no failure, so this can be called whether or not the file was ever
// written.
void removeTemporaryFile(const QString& path) {
  if (QFile::exists(path) && !QFile::remove(path))
    KC_LOG("", "Failed:NSFileManager::removeItemAtPath:error:[%s]", qUtf8Printable(path));
}

enum class ThumbnailKind { kNone, kPicture, kMovie };

// Judged by the name alone, without opening the file. An extension in both lists counts as a
// picture, as that list is asked first.
ThumbnailKind thumbnailKindOf(const QString& localPath) {
  const Properties& properties = Properties::sharedInstance();
  if (hasExtensionIn(localPath, properties.imageThumbnailExt())) return ThumbnailKind::kPicture;
  if (hasExtensionIn(localPath, properties.movieThumbnailExt())) return ThumbnailKind::kMovie;
  return ThumbnailKind::kNone;
}

// Makes the JPEG thumbnail file of a picture or of a movie's poster frame; empty when the file
// does not load as one or the thumbnail cannot be written.
QString writeThumbnail(const LocalFile& localFile, ThumbnailKind kind) {
  // Stays null when the picture cannot be opened, which the check below turns into an empty path.
  QImage thumbnail;
  if (kind == ThumbnailKind::kPicture) {
    QFile picture(localFile.path());
    if (FileDescriptor fd = localFile.openToRead();
        fd && picture.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      // Once opened with AutoCloseHandle, the QFile closes the descriptor. Without the release
      // both objects would close it, and the second close could hit a descriptor that another
      // thread has just been given.
      fd.release();
      QImageReader reader(&picture);
      thumbnail = Thumbnail::thumnail(reader.read(), kPictureThumbnailSize);
    }
  } else {
    thumbnail = Thumbnail::thumnail(MoviePoster::posterFrame(localFile.readablePath(), kPosterFrameSide),
                                    kMovieThumbnailSize);
  }
  if (thumbnail.isNull()) return {};
  const QString thumbnailPath = Util::temporaryFile();
  if (thumbnailPath.isEmpty() || !Thumbnail::writeToFile(thumbnail, thumbnailPath)) {
    KC_LOG("", "Failed:NSImage::writeToFile:");
    return {};
  }
  // The file now belongs to the caller, who has to remove it.
  return thumbnailPath;
}

}  // namespace

void Storage::uploadFromLocalPath(const LocalFile& localFile, const QString& cloudPath,
                                  const QDateTime& modDate, bool isDirectory, const QString& conflictMode,
                                  const TransferCallback& callback) {
  // A folder is walked by its path, whereas a file is handed on as the LocalFile, which may hold
  // it open.
  if (isDirectory)
    uploadDirectoryFromLocalPath(localFile.path(), cloudPath, modDate, conflictMode, callback);
  else
    uploadFileRestoringOnFailure(localFile, cloudPath, modDate, conflictMode, callback);
}

void Storage::uploadFileRestoringOnFailure(const LocalFile& localFile, const QString& cloudPath,
                                           const QDateTime& modDate, const QString& conflictMode,
                                           const TransferCallback& callback) {
  // False means that the capacity check stopped the upload before anything was sent.
  const bool sent = uploadFileCheckingCapacity(localFile, cloudPath, modDate, conflictMode, callback);
  const std::optional<Error> failure = error();
  if (!failure) return;
  // Restoring is right only after an attempt. When the account was full, the cloud item was not
  // touched, and a restore could bring back a version the user had deleted.
  if (sent) restorePreviousVersion(cloudPath);
  // The caller must see why the upload failed, whatever the restore did to the error in between.
  setError(failure);
}

void Storage::restorePreviousVersion(const QString& cloudPath) {
  // A storage object of its own, so that the restore's result does not mix with the error of the
  // failed upload. A restore that fails is logged and changes nothing for the caller.
  const std::shared_ptr<Storage> restorer = storage();
  if (!restorer) return;
  restorer->restore(cloudPath, std::nullopt);
  if (const std::optional<Error> failure = restorer->error())
    KC_LOG("", "Failed:Storage::restore:fileNumber:[%s]", qUtf8Printable(failure->description));
}

// Walks depth first and stops at the first error, leaving in the cloud what was sent until then.
// The folder is made before its children, which need it as their parent. The conflict mode applies
// to the files; mkdir does not get it.
void Storage::uploadDirectoryFromLocalPath(const QString& localPath, const QString& cloudPath,
                                           const QDateTime& modDate, const QString& conflictMode,
                                           const TransferCallback& callback) {
  setError(std::nullopt);
  mkdir(cloudPath, modDate);
  if (error()) {
    KC_LOG("", "Failed:Storage::mkdir[%s][path=%s]", qUtf8Printable(error()->description),
           qUtf8Printable(cloudPath));
    return;
  }
  const FileAttributeSource& files = FileAttributeSource::system();
  Error failure;
  const std::optional<QStringList> names = files.contentsOfDirectory(localPath, failure);
  if (!names) {
    KC_LOG("", "Failed:NSFileManager::contentsOfDirectoryAtPath:error:[%s]",
           qUtf8Printable(failure.description));
    setError(failure);
    return;
  }
  for (const QString& name : *names) {
    if (name.startsWith(QLatin1Char('.'))) continue;  // hidden
    // The local name stays as it is on disk; the cloud gets it in normal form C.
    const QString childLocalPath = Util::childPath(localPath, name);
    const QString childCloudPath = Util::childPath(cloudPath, name).normalized(QString::NormalizationForm_C);
    const std::optional<FileAttributes> attributes = files.attributesOfItem(childLocalPath, failure);
    // The item went away between the listing and this look at it, which is normal in a folder in
    // use, so the walk goes on. Another failure to read the attributes ends the walk, since the
    // item may exist and would be left out unnoticed.
    if (!attributes && failure.code == ENOENT) {
      KC_LOG("", "Warning:No File[path=%s]", qUtf8Printable(childLocalPath));
      continue;
    }
    if (!attributes) {
      KC_LOG("", "Failed:NSFileManager::attributesOfItemAtPath:error:[%s]",
             qUtf8Printable(failure.description));
      setError(failure);
      return;
    }
    if (attributes->isDirectory) {
      // The call for the subfolder does not report its own start, so it is done here. The folder
      // at the top of the walk therefore gets no report.
      if (callback) callback(TransferType::kStarted, childLocalPath, 0);
      uploadDirectoryFromLocalPath(childLocalPath, childCloudPath, attributes->modificationDate, conflictMode,
                                   callback);
    } else if (attributes->isRegularFile) {
      uploadFileRestoringOnFailure(childLocalPath, childCloudPath, attributes->modificationDate, conflictMode,
                                   callback);
    } else {
      continue;  // symbolic links, pipes, sockets and devices are never uploaded
    }
    // Both uploads clear the error when they begin, so an error found here belongs to the child
    // just handled.
    if (error()) return;
  }
}

void Storage::downloadFromCloudPath(const QString& cloudPath, const QString& localPath,
                                    const QDateTime& modDate, quint64 fileSize, bool isDirectory,
                                    const TransferCallback& callback) {
  if (isDirectory)
    downloadDirectoryFromCloudPath(cloudPath, localPath, modDate, callback);
  else
    downloadFileFromCloudPath(cloudPath, localPath, modDate, fileSize, callback);
}

// Fills the local folder from the cloud's listing, going down into subfolders and stopping at the
// first error. A local folder that exists already is kept, with the items in it that the cloud
// does not have. Each level checks the names of its own listing, so a bad name deep in the tree is
// found only after the levels above have begun to write.
void Storage::downloadDirectoryFromCloudPath(const QString& cloudPath, const QString& localPath,
                                             const QDateTime& modDate, const TransferCallback& callback) {
  setError(std::nullopt);
  if (!QDir().mkpath(localPath)) {
    KC_LOG("",
           "Failed:NSFileManager::createDirectoryAtPath:withIntermediateDirectories:attributes:error:[%s]",
           qUtf8Printable(localPath));
    // mkpath says only whether it worked, so the code is EACCES whatever the cause was.
    setError(Error{FileAttributeSource::kErrorDomain, EACCES, QStringLiteral("cannot create ") + localPath});
    return;
  }
  const QList<CloudEntry> entries = getList(cloudPath);
  if (error()) {
    KC_LOG("", "Failed:Storage::getList:[%s]", qUtf8Printable(cloudPath));
    return;
  }
  // Checked before any child is written: a name that is not one path component would lead the
  // download out of the folder.
  for (const CloudEntry& entry : entries) {
    if (Validator::isSafeLocalName(entry.name)) continue;
    KC_LOG("", "Failed:unsafe name[%s]", qUtf8Printable(Util::childPath(cloudPath, entry.name)));
    setError(Error{errorDomain(), StorageCode::kLocalFailure, QStringLiteral("unsafe name in ") + cloudPath});
    return;
  }
  // A listing may hold one name twice; fetched by the path they share, the second would only
  // replace the first with the same bytes.
  QSet<QString> fetchedNames;
  for (const CloudEntry& entry : entries) {
    // The first item of a name wins, and the repeat is logged without setting an error, so the
    // rest of the folder still arrives.
    if (fetchedNames.contains(entry.name)) {
      KC_LOG("", "Failed:same path as another item[%s]",
             qUtf8Printable(Util::childPath(cloudPath, entry.name)));
      continue;
    }
    fetchedNames.insert(entry.name);
    const QString childCloudPath = Util::childPath(cloudPath, entry.name);
    const QString childLocalPath = Util::childPath(localPath, entry.name);
    if (entry.isDirectory)
      downloadDirectoryFromCloudPath(childCloudPath, childLocalPath, entry.modDate, callback);
    else
      downloadFileFromCloudPath(childCloudPath, childLocalPath, entry.modDate, entry.size, callback);
    // Leaves before the folder gets its date, so a folder that was fetched in part does not carry
    // the date of a complete one.
    if (error()) return;
  }
  // Dated last, as writing the contents changes a folder's date.
  if (modDate.isValid() && !Util::setModificationDate(localPath, modDate))
    KC_LOG("", "Failed:NSFileManager::setAttributes:ofItemAtPath:error:[%s]", qUtf8Printable(localPath));
}

// Queues the work and returns at once, so the upload does not wait for the thumbnail and a failure
// to make or send it never becomes the upload's error. Files of other kinds end here without a
// task.
void Storage::createAndUploadThumbnailFromLocalPath(const LocalFile& localFile, const QString& cloudPath,
                                                    const QDateTime& modDate, const QString& conflictMode,
                                                    const TransferCallback& callback) {
  const ThumbnailKind kind = thumbnailKindOf(localFile.path());
  if (kind == ThumbnailKind::kNone) return;
  // The copy of the file keeps an opened file open until the thumbnail is made.
  Dispatch::async([localFile, cloudPath, modDate, conflictMode, callback, kind] {
    const QString thumbnailPath = writeThumbnail(localFile, kind);
    if (thumbnailPath.isEmpty()) return;
    // The task runs later on another thread, so it takes its own storage object and does not touch
    // the one that queued it. The bare upload is called directly: it makes no thumbnail of the
    // thumbnail, and the null callback keeps its progress out of the caller's reports.
    if (const std::shared_ptr<Storage> uploader = storage())
      uploader->_uploadFileFromLocalPath(thumbnailPath, cloudPath + kThumbnailSuffix, modDate, conflictMode,
                                         nullptr);
    // Comes from the queue's thread, possibly after the upload call has returned, so the callback
    // and what it captures must still be alive and bear calls from another thread.
    if (callback) callback(TransferType::kThumbnailUploaded, QStringLiteral(""), 0);
    removeTemporaryFile(thumbnailPath);
  });
}

// The cached file is used when it exists and its date equals the given one to the second:
// 09:00:00.100 matches 09:00:00.900, but 09:00:01 does not. An invalid date on either side means a
// new download.
QImage Storage::getThumnbnailAtPath(const QString& path, quint64 size, const QDateTime& modDate) {
  setError(std::nullopt);
  ThumbnailFileManager& cache = ThumbnailFileManager::sharedInstance();
  const QDateTime cachedDate = cache.getDate(path);
  if (cache.isEntry(path) && QFile::exists(cache.getFullPath(path)) && cachedDate.isValid() &&
      modDate.isValid() && cachedDate.toSecsSinceEpoch() == modDate.toSecsSinceEpoch())
    return QImage(cache.getFullPath(path));

  // The old entry goes before the download, so if that fails no outdated thumbnail is left to be
  // served.
  cache.delList(path, true);
  const QString temporaryPath = Util::temporaryFile();
  if (temporaryPath.isEmpty()) {
    setError(Error{errorDomain(), StorageCode::kLocalFailure, QStringLiteral("no temporary folder")});
    return {};
  }
  // Passing no date leaves the temporary file undated; the cache entry keeps the date that later
  // calls compare.
  downloadFileFromCloudPath(path, temporaryPath, QDateTime(), size, nullptr);
  if (error()) {
    removeTemporaryFile(temporaryPath);
    return {};
  }
  // Read before the cache is given the file, so the image is returned even if the cache does not
  // take it. In that case the temporary file is still ours to remove.
  const QImage image(temporaryPath);
  if (!cache.addList(path, QFileInfo(temporaryPath).fileName(), modDate, temporaryPath))
    removeTemporaryFile(temporaryPath);
  return image;
}

// Taken from the server object at each call, not stored here, so a changed key counts from the
// next file on. Empty when the text does not yield a key.
std::optional<QByteArray> Storage::fileKey() {
  std::optional<QByteArray> key = FileCipher::keyFromHexText(Server::sharedInstance().secretKey());
  if (!key) KC_LOG("", "Failed:CCCryptorCreate[err=%d] no usable secret key", FileCipher::kCipherFailure);
  return key;
}

// Without a key this gives up before the cipher is called, so neither file is touched. Otherwise
// the result is the cipher's own, 0 for success.
int Storage::cryptFile(FileCipher::Operation operation, const LocalFile& in, const QString& outPath) {
  const std::optional<QByteArray> key = fileKey();
  return key ? FileCipher::cryptFile(operation, *key, in, outPath) : FileCipher::kCipherFailure;
}

}  // namespace kc
