/*
 * Turns a joined local path into an open descriptor below its sync root. Each entry point first
 * passes through rootAndBelow, which splits off the relative part and opens the root; the rest is
 * then resolved from that descriptor through Beneath. Later checks and dates use the opened
 * descriptor, so they concern the item actually reached.
 */
#include "SyncLocalFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "Beneath.h"
#include "SyncHooks.h"

namespace kc {
namespace {

// The part of `localPath` below the root; empty when it does not lie below it.
QString below(const QString& rootPath, const QString& localPath) {
  const QString root = QDir::cleanPath(rootPath);
  // The closing slash keeps root "/home/a" from matching "/home/ab/x"; "/home/a/b/c" gives "b/c".
  // The root itself gives an empty result, which callers treat as not below.
  const QString prefix = root == QLatin1String("/") ? root : root + QLatin1Char('/');
  return localPath.startsWith(prefix) ? localPath.mid(prefix.size()) : QString();
}

// The root's folder and the part of `localPath` below it; nothing when it does not lie below.
std::optional<std::pair<FileDescriptor, QString>> rootAndBelow(const QString& rootPath,
                                                               const QString& localPath) {
  const QString relative = below(rootPath, localPath);
  if (relative.isEmpty()) {
    // No system call has failed at this point, so errno is set by hand for callers that read it.
    errno = EXDEV;
    return std::nullopt;
  }
  FileDescriptor root = Beneath::openFolder(rootPath);
  if (!root) return std::nullopt;
  return std::pair{std::move(root), relative};
}

}  // namespace

std::optional<SyncLocalFolder> SyncLocalFolder::holding(const QString& rootPath, const QString& localPath) {
  auto root = rootAndBelow(rootPath, localPath);
  if (!root) return std::nullopt;
  const auto [folder, name] = Beneath::splitLast(root->second);
  FileDescriptor opened = Beneath::open(root->first.get(), folder, O_RDONLY | O_DIRECTORY);
  if (!opened) return std::nullopt;
  return SyncLocalFolder(std::move(opened), name);
}

QString SyncLocalFolder::pathTo(const QString& name) const {
  return Beneath::pathThrough(folder_.get(), name);
}

Trash::Outcome SyncLocalFolder::moveItemToTrash(SyncShellHooks& shell, const QString& localPath) const {
  return shell.moveToTrash(folder_.get(), name_, localPath);
}

namespace SyncLocalFiles {

std::optional<LocalFile> openToUpload(const QString& rootPath, const QString& localPath) {
  auto root = rootAndBelow(rootPath, localPath);
  if (!root) return std::nullopt;
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang the transfer's thread; the
  // S_ISREG test then turns it away.
  FileDescriptor file = Beneath::open(root->first.get(), root->second, O_RDONLY | O_NONBLOCK);
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return LocalFile::opened(std::move(file), localPath);
}

QDateTime modificationDate(const LocalFile& file) {
  const FileDescriptor opened = file.openToRead();
  struct stat status {};
  if (!opened || ::fstat(opened.get(), &status) != 0) return {};
  // Nanoseconds are cut to milliseconds: 10 s and 250,900,000 ns become 10250.
  return QDateTime::fromMSecsSinceEpoch(
      qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000, Qt::UTC);
}

bool makeFolder(const QString& rootPath, const QString& localPath, const QDateTime& modDate) {
  auto root = rootAndBelow(rootPath, localPath);
  if (!root) return false;
  const FileDescriptor folder = Beneath::makeFolders(root->first.get(), root->second);
  if (!folder) return false;
  // With no valid date the folder keeps the times it has, and this counts as success.
  if (!modDate.isValid()) return true;
  // The first element, the access time, is left untouched; the second sets the modification time
  // in whole seconds, matching compareModDates. Only the last folder of the path is dated.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {modDate.toSecsSinceEpoch(), 0}};
  return ::futimens(folder.get(), times) == 0;
}

}  // namespace SyncLocalFiles
}  // namespace kc
