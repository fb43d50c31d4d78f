/*
 * Copies two local iTunes folders into the run's working folder, keeping only what the cloud copy
 * lacks or holds in an older state. backup() fills in the context and hands over to the base
 * class; _archive() replaces the zip packing and calls copyDiffFile() for each folder, which
 * merges a sorted local listing with a sorted cloud listing. stop() may come from another thread,
 * so the storage object it cancels is guarded by a mutex.
 */
#include "backup/KCiTunesBackupArchiver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "AppLog.h"
#include "FileManagerUtil.h"
#include "Storage.h"
#include "adapters/KCApplication.h"
#include "core/KCConstants.h"
#include "core/KCError.h"

namespace kc {
namespace {

// One item of either listing, its path relative to the listed folder (beginning with "/").
struct MergeEntry {
  QString path;
  bool isDirectory = false;
  QDateTime modDate;
};

// Must order paths exactly as the comparison in copyDiffFile() does, or the merge would miss
// pairs.
void sortByPath(QList<MergeEntry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const MergeEntry& a, const MergeEntry& b) { return a.path < b.path; });
}

bool makeDirectory(const QString& path) {
  std::error_code failure;
  // An existing folder is no error here, though the call then returns false, so the error code is
  // tested and not the result.
  std::filesystem::create_directories(QFile::encodeName(path).toStdString(), failure);
  if (!failure) return true;
  KC_LOG("",
         "Failed:NSFileManager::createDirectoryAtPath:withIntermediateDirectories:attributes:error:[%s: %s]",
         failure.message().c_str(), qUtf8Printable(path));
  return false;
}

// Copies the file with its modification date, creating the destination's missing parents; the
// next backup compares that date with the cloud's.
bool copyFile(const QString& from, const QString& to, const QDateTime& modDate) {
  // The order matters: QFile::copy neither creates parent folders nor overwrites, so the parents
  // are made and an old file removed first.
  const bool copied = makeDirectory(QFileInfo(to).path()) && (!QFileInfo::exists(to) || QFile::remove(to)) &&
                      QFile::copy(from, to);
  if (!copied) {
    KC_LOG("", "Failed:NSFileManager::copyItemAtPath:toPath:error:[%s -> %s]", qUtf8Printable(from),
           qUtf8Printable(to));
    return false;
  }
  if (modDate.isValid()) Util::setModificationDate(to, modDate);
  return true;
}

// Cloud dates are kept to the second; the fraction of a local one must not make it newer.
bool isNewer(const QDateTime& local, const QDateTime& cloud) {
  // A local file without a date never counts as newer; a dated one does when the cloud's date is
  // missing. For example 10:00:05.700 against 10:00:05 is the same second, so not newer.
  if (!local.isValid()) return false;
  return !cloud.isValid() || local.toSecsSinceEpoch() > cloud.toSecsSinceEpoch();
}

}  // namespace

KCiTunesBackupArchiver::KCiTunesBackupArchiver() {
  context().setSettingType(KCSettingTypeiTunes);
  context().setAttributes(CreateKCAttributes(0, 0, 1, 1));
}

std::optional<Error> KCiTunesBackupArchiver::backup() {
  context().setInfo({{kKCInfoKeyAppName, QStringLiteral("iTunes")},
                     {kKCInfoKeyAppVersion, KCApplication::itunesVersion().value_or(QString())}});
  // Names only the first of the two folders; _archive() looks up both itself.
  setTargetPath(KCApplication::itunesTagretRootPath());
  return KCBackupArchiver::backup();
}

void KCiTunesBackupArchiver::stop() {
  // The flag is set before the cancelling, so that a listing that fails because of it is reported
  // as stopped and not as an internal error.
  KCZipArchiver::stop();
  std::lock_guard lock(storageMutex_);
  if (!storage_) return;
  storage_->cancelForGetListAll();
  storage_->cancel();
}

std::shared_ptr<Storage> KCiTunesBackupArchiver::storage() {
  // The lock covers only the creation. The caller keeps its own reference and lists without the
  // lock, so stop() can get in and cancel a long listing.
  std::lock_guard lock(storageMutex_);
  if (!storage_) storage_ = Storage::storage();
  return storage_;
}

bool KCiTunesBackupArchiver::_archive() {
  KC_LOG("self.basePath", "%s", qUtf8Printable(basePath()));
  run()->setExportiTunesPath(basePath());
  const QString importPath = run()->importiTunesPath();
  const QStringList sources{KCApplication::itunesTagretRootPath(), KCApplication::itunesDeviceBackupPath()};
  for (const QString& source : sources) {
    const QString name = QFileInfo(source).fileName();
    // With no earlier export to compare with, the cloud path stays empty and the whole folder is
    // copied.
    const QString cloud = importPath.isEmpty() ? QString() : importPath + u'/' + name;
    if (!copyDiffFile(basePath() + u'/' + name, source, cloud)) {
      // Reported like any other item's failure, so that the run does not pass for a success.
      handleReportError(KCExtensions::errorWithKCErrorCode(aborted() ? KCErrorAborted
                                                           : QFileInfo(source).isDir()
                                                               ? KCErrorInternal
                                                               : KCErrorFileNotFound));
      context().fail();
      return false;
    }
  }
  context().succeed();
  return true;
}

bool KCiTunesBackupArchiver::copyDiffFile(const QString& destination, const QString& localPath,
                                          const QString& cloudPath) {
  // Made up front, so the folder exists even when nothing in it needs copying.
  if (!makeDirectory(destination)) return false;

  std::optional<Error> failure;
  const QList<ListingEntry> localListing =
      Util::listOfDirectoryAtPathForSync(localPath, failure, fileAttributeSource());
  if (failure) {
    KC_LOG("", "Failed:NSFileManager::listOfDirectoryAtPathForSync:error:[%s]",
           qUtf8Printable(failure->description));
    return false;
  }
  QList<MergeEntry> local;
  for (const ListingEntry& entry : localListing)
    local.append({entry.path.mid(localPath.size()), entry.isDirectory, entry.modDate});
  sortByPath(local);

  QList<MergeEntry> cloud;
  if (!cloudPath.isEmpty()) {
    const std::shared_ptr<Storage> cloudStorage = storage();
    if (!cloudStorage) return false;
    const QList<CloudEntry> cloudListing = cloudStorage->getListAll(cloudPath);
    if (const std::optional<Error> listingError = cloudStorage->error()) {
      KC_LOG("", "Failed:Storage::getListAll:[%s]", qUtf8Printable(listingError->description));
      return false;
    }
    // A list cut short by a stop would make files look absent from the cloud, so it is not merged
    // even if no error was set.
    if (aborted()) {
      KC_LOG("", "aborted");
      return false;
    }
    for (const CloudEntry& entry : cloudListing)
      cloud.append({entry.path.mid(cloudPath.size()), entry.isDirectory, entry.modDate});
    sortByPath(cloud);
  }

  qsizetype i = 0, j = 0;
  while (i < local.size() || j < cloud.size()) {
    // Negative means only local, zero both, positive only in the cloud. With local "/a", "/c" and
    // cloud "/b", "/c", "/a" is copied, "/b" is passed over, and "/c" is copied only if newer.
    const int order = i == local.size() ? 1 : j == cloud.size() ? -1 : local[i].path.compare(cloud[j].path);
    if (order > 0) {  // only in the cloud: stays there
      ++j;
      continue;
    }
    const MergeEntry& entry = local[i];
    const QString target = destination + entry.path;
    // A folder on both sides is not created here; copyFile() makes it when a newer file below
    // needs it.
    if (order == 0) {
      if (!entry.isDirectory && isNewer(entry.modDate, cloud[j].modDate) &&
          !copyFile(localPath + entry.path, target, entry.modDate))
        return false;
      ++j;
    } else if (entry.isDirectory ? !makeDirectory(target)
                                 : !copyFile(localPath + entry.path, target, entry.modDate)) {
      return false;
    }
    ++i;
  }
  return true;
}

}  // namespace kc
