#include "Trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>
#include <cerrno>

#include "Beneath.h"
#include "FileDescriptor.h"

namespace kc::Trash {
namespace {

constexpr int kMostNames = 10000;

// A trash folder's "files" and "info" folders, opened.
struct Folders {
  QString path;
  FileDescriptor files;
  FileDescriptor info;
};

// Makes `path` (the user's alone) where missing and opens it without following a link.
FileDescriptor ownFolder(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) return {};
  return FileDescriptor(::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The trash at `path` when it lies on the device `device`.
std::optional<Folders> trashAt(const QString& path, dev_t device) {
  if (!ownFolder(path)) return std::nullopt;
  Folders folders{path, ownFolder(path + "/files"), ownFolder(path + "/info")};
  struct stat files {};
  if (!folders.files || !folders.info || ::fstat(folders.files.get(), &files) != 0) return std::nullopt;
  if (files.st_dev != device) {
    errno = EXDEV;
    return std::nullopt;
  }
  return folders;
}

// The trash of the file system that holds the open folder.
std::optional<Folders> trashFor(int folderFd) {
  struct stat folder {};
  if (::fstat(folderFd, &folder) != 0) return std::nullopt;
  const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
  if (std::optional<Folders> trash = trashAt(home, folder.st_dev)) return trash;
  const QString top =
      QStorageInfo(QFileInfo(Beneath::pathThrough(folderFd, {})).canonicalFilePath()).rootPath();
  if (top.isEmpty()) return std::nullopt;
  return trashAt((top == "/" ? QString() : top) + QString("/.Trash-%1").arg(::getuid()), folder.st_dev);
}

// The n-th name tried for `name` in the trash: the name itself, then "stem 2.ext", "stem 3.ext"...
QString candidate(const QString& name, int n) {
  if (n == 1) return name;
  const qsizetype dot = name.lastIndexOf('.');
  const qsizetype cut = dot > 0 ? dot : name.size();
  return name.left(cut) + QString(" %1").arg(n) + name.mid(cut);
}

QByteArray trashInfo(const QString& originalPath) {
  return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(originalPath, "/") +
         "\nDeletionDate=" + QDateTime::currentDateTime().toString("yyyy-MM-dd'T'HH:mm:ss").toUtf8() + "\n";
}

// Renames without replacing what the trash holds under that name.
int renameFresh(int fromFolder, const QByteArray& from, int toFolder, const QByteArray& to) {
  const int renamed = ::renameat2(fromFolder, from.constData(), toFolder, to.constData(), RENAME_NOREPLACE);
  if (renamed == 0 || (errno != EINVAL && errno != ENOSYS)) return renamed;
  // A file system without that flag: the name was checked free as the info file claimed it.
  struct stat taken {};
  if (::fstatat(toFolder, to.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(fromFolder, from.constData(), toFolder, to.constData());
}

}  // namespace

std::optional<QString> moveIn(int folderFd, const QString& name, const QString& originalPath) {
  const std::optional<Folders> trash = trashFor(folderFd);
  if (!trash) return std::nullopt;
  const QByteArray item = QFile::encodeName(name);
  const QByteArray info = trashInfo(originalPath);
  for (int n = 1; n <= kMostNames; ++n) {
    const QString inTrash = candidate(name, n);
    const QByteArray infoName = QFile::encodeName(inTrash + ".trashinfo");
    const FileDescriptor claim(::openat(trash->info.get(), infoName.constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!claim) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    if (::write(claim.get(), info.constData(), size_t(info.size())) != info.size() ||
        renameFresh(folderFd, item, trash->files.get(), QFile::encodeName(inTrash)) != 0) {
      const int failure = errno;
      ::unlinkat(trash->info.get(), infoName.constData(), 0);
      if (failure == EEXIST) continue;  // a file left there without its info file
      errno = failure;
      return std::nullopt;
    }
    return trash->path + "/files/" + inTrash;
  }
  errno = EEXIST;
  return std::nullopt;
}

}  // namespace kc::Trash
