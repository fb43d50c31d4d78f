#include "TransferFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "AppLog.h"
#include "FileDescriptor.h"
#include "Trash.h"

namespace kc::TransferFiles {

TemporaryFile::~TemporaryFile() {
  if (!path_.isEmpty() && QFileInfo::exists(path_) && !QFile::remove(path_))
    KC_LOG("", "Failed:NSFileManager::removeItemAtPath:error:[%s]", qUtf8Printable(path_));
}

QString besideTarget(const QString& target, const char* suffix) {
  return QFileInfo(target).absolutePath() + QStringLiteral("/.kestrum-") +
         QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1String(suffix);
}

namespace {

std::atomic<bool> flushSkipped = false;

QString notTaken(const QString& path, int failure) {
  KC_LOG("", "Failed:fdatasync[%s][%s]", qUtf8Printable(path), std::strerror(failure));
  return QStringLiteral("the disk did not take the download (%1)")
      .arg(QString::fromLocal8Bit(std::strerror(failure)));
}

// Moves whatever is at `localPath` to the Trash out of its folder, setting `inTrash` to where it
// went there (left empty when there was nothing); the reason it stayed where it was otherwise.
std::optional<QString> trashOldCopy(const QString& localPath, std::optional<QString>& inTrash) {
  const QFileInfo local(localPath);
  const QByteArray name = QFile::encodeName(local.fileName());
  const FileDescriptor folder(
      ::open(QFile::encodeName(local.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (folder && ::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 &&
      errno == ENOENT)
    return std::nullopt;
  Trash::Outcome moved = folder ? Trash::moveIn(folder.get(), local.fileName(), local.absoluteFilePath())
                                : Trash::Outcome(std::nullopt);
  if (moved) {
    inTrash = std::move(moved.path);
    return std::nullopt;
  }
  KC_LOG("", "Failed:NSWorkspace::recycleURLs:completionHandler:[%s]", qUtf8Printable(localPath));
  return Trash::oldCopyKept(localPath, moved);
}

}  // namespace

QList<std::optional<QString>> flushToDisk(const QStringList& paths) {
  QList<std::optional<QString>> reasons(paths.size());
  if (flushSkipped) return reasons;
  std::vector<FileDescriptor> files;
  files.reserve(paths.size());
  for (qsizetype i = 0; i < paths.size(); ++i) {
    const int fd =
        open(QFile::encodeName(paths[i]).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) reasons[i] = notTaken(paths[i], errno);
    files.emplace_back(fd);
  }
  // Several files at once: one sync of each file system they are on writes them all and flushes
  // the disk's cache once, where an fdatasync of each would flush it once a file. Each file's own
  // wait then reports a write-back error of that file. Where the sync fails, each file of that
  // file system is flushed on its own, so that its own failure shows.
  std::map<dev_t, bool> synced;
  if (paths.size() > 1) {
    for (const FileDescriptor& file : files) {
      struct stat status;
      if (!file || fstat(file.get(), &status) != 0 || synced.count(status.st_dev)) continue;
      synced[status.st_dev] = syncfs(file.get()) == 0;
    }
  }
  for (qsizetype i = 0; i < paths.size(); ++i) {
    if (!files[i]) continue;
    struct stat status;
    const bool onSynced = !synced.empty() && fstat(files[i].get(), &status) == 0 && synced[status.st_dev];
    const int flushed = onSynced ? sync_file_range(files[i].get(), 0, 0,
                                                   SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                                       SYNC_FILE_RANGE_WAIT_AFTER)
                                 : fdatasync(files[i].get());
    if (flushed != 0) reasons[i] = notTaken(paths[i], errno);
  }
  return reasons;
}

void skipFlushForBenchmark(bool skip) { flushSkipped = skip; }

std::optional<QString> replaceLocalFile(const QString& downloadedPath, const QString& localPath,
                                        bool flushed) {
  if (!flushed) {
    if (std::optional<QString> failure = flushToDisk({downloadedPath}).front()) return failure;
  }
  std::optional<QString> inTrash;
  if (std::optional<QString> kept = trashOldCopy(localPath, inTrash)) return kept;
  std::error_code failure;
  std::filesystem::rename(QFile::encodeName(downloadedPath).toStdString(),
                          QFile::encodeName(localPath).toStdString(), failure);
  if (!failure) return std::nullopt;
  KC_LOG("", "Failed:NSFileManager::moveItemAtPath:toPath:error:[%s]", failure.message().c_str());
  if (inTrash && !Trash::putBack(*inTrash, localPath))
    KC_LOG("", "Failed:NSFileManager::moveItemAtPath:toPath:error:[%s]", qUtf8Printable(*inTrash));
  return QStringLiteral("cannot put the download in place at ") + localPath;
}

}  // namespace kc::TransferFiles
