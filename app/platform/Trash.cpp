#include "Trash.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "Beneath.h"
#include "FileDescriptor.h"

namespace kc::Trash {
namespace {

constexpr int kMostNames = 10000;
// A name in "files" and the name of its info file ("<name>.trashinfo") must both fit in a name.
constexpr qsizetype kMostNameBytes = NAME_MAX - qsizetype(sizeof(".trashinfo") - 1);
// A longer ending after the last dot is no extension to keep when a name is shortened.
constexpr qsizetype kMostExtensionBytes = 32;

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A trash folder's "files" and "info" folders, opened.
struct Folders {
  QString path;
  FileDescriptor files;
  FileDescriptor info;
};

// Who else may have made a trash folder: nobody under the home; anyone at the top of another
// file system, so there it must also be closed to everyone else.
enum class Place { Home, SharedDisk };

// Opens the folder `name` of the folder `parentFd` (`path`), made mode 0700 when missing, never
// through a link, and checks the opened folder: a real folder of the user's own, which on a
// shared disk no one else may write. Closed, with `why` set, otherwise.
FileDescriptor ownFolder(int parentFd, const QString& path, const QString& name, Place place, QString& why) {
  const QByteArray encoded = QFile::encodeName(name);
  if (::mkdirat(parentFd, encoded.constData(), 0700) != 0 && errno != EEXIST) {
    why = QStringLiteral("cannot make the trash folder %1 (%2)").arg(path, errnoText(errno));
    return {};
  }
  FileDescriptor folder(
      ::openat(parentFd, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!folder || ::fstat(folder.get(), &status) != 0) {
    why = errno == ELOOP || errno == ENOTDIR
              ? QStringLiteral("the trash folder %1 is a link or not a folder").arg(path)
              : QStringLiteral("cannot open the trash folder %1 (%2)").arg(path, errnoText(errno));
    return {};
  }
  if (status.st_uid != ::geteuid()) {
    why = QStringLiteral("the trash folder %1 belongs to another user").arg(path);
    return {};
  }
  if (place == Place::SharedDisk && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = QStringLiteral("the trash folder %1 can be written by other users").arg(path);
    return {};
  }
  return folder;
}

// The trash folder `name` of the folder `parentFd` (`parentPath`) with its "files" and "info",
// when all three pass the checks and lie on the device `device`.
std::optional<Folders> trashIn(int parentFd, const QString& parentPath, const QString& name, dev_t device,
                               Place place, QString& why) {
  const QString path = (parentPath == "/" ? QString() : parentPath) + "/" + name;
  const FileDescriptor trash = ownFolder(parentFd, path, name, place, why);
  if (!trash) return std::nullopt;
  Folders folders{path, ownFolder(trash.get(), path + "/files", "files", place, why), {}};
  if (!folders.files) return std::nullopt;
  folders.info = ownFolder(trash.get(), path + "/info", "info", place, why);
  if (!folders.info) return std::nullopt;
  struct stat files {};
  if (::fstat(folders.files.get(), &files) != 0 || files.st_dev != device) {
    why = QStringLiteral("the trash folder %1 is on another disk").arg(path);
    return std::nullopt;
  }
  return folders;
}

// The home trash, its whole path made where missing.
std::optional<Folders> homeTrash(const QString& path, dev_t device, QString& why) {
  const QString parent = QFileInfo(path).path();
  QString made;
  for (const QString& part : parent.split('/', Qt::SkipEmptyParts)) {
    made += "/" + part;
    if (::mkdir(QFile::encodeName(made).constData(), 0700) != 0 && errno != EEXIST) {
      why = QStringLiteral("cannot make the folder %1 for the Trash (%2)").arg(made, errnoText(errno));
      return std::nullopt;
    }
  }
  const FileDescriptor parentFd(
      ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd) {
    why = QStringLiteral("cannot open the folder %1 for the Trash (%2)").arg(parent, errnoText(errno));
    return std::nullopt;
  }
  return trashIn(parentFd.get(), parent, QFileInfo(path).fileName(), device, Place::Home, why);
}

// The trash at the top of the file system of the open folder, whose device is `device`.
std::optional<Folders> topTrash(int folderFd, dev_t device, QString& why) {
  const QString top =
      QStorageInfo(QFileInfo(Beneath::pathThrough(folderFd, {})).canonicalFilePath()).rootPath();
  const FileDescriptor topFd(
      top.isEmpty() ? -1 : ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (!topFd || ::fstat(topFd.get(), &status) != 0 || status.st_dev != device) {
    why = QStringLiteral("the top folder of its disk was not found");
    return std::nullopt;
  }
  const QString uid = QString::number(::geteuid());
  // A shared ".Trash" holds one folder for each user; without the sticky bit, anyone could
  // rename what another user put there.
  const FileDescriptor shared(
      ::openat(topFd.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (shared && ::fstat(shared.get(), &status) == 0 && (status.st_mode & S_ISVTX) != 0) {
    const QString sharedPath = (top == "/" ? QString() : top) + "/.Trash";
    if (auto folders = trashIn(shared.get(), sharedPath, uid, device, Place::SharedDisk, why)) return folders;
  }
  return trashIn(topFd.get(), top, ".Trash-" + uid, device, Place::SharedDisk, why);
}

// The device of `path`, or of the nearest folder above it that exists.
std::optional<dev_t> deviceOf(QString path) {
  struct stat status {};
  while (::stat(QFile::encodeName(path).constData(), &status) != 0) {
    if (errno != ENOENT || path == "/" || path.isEmpty()) return std::nullopt;
    path = QFileInfo(path).path();
  }
  return status.st_dev;
}

// The trash of the file system that holds the open folder.
std::optional<Folders> trashFor(int folderFd, QString& why) {
  struct stat folder {};
  if (::fstat(folderFd, &folder) != 0) {
    why = errnoText(errno);
    return std::nullopt;
  }
  const QString home =
      QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash");
  if (deviceOf(home) == folder.st_dev) return homeTrash(home, folder.st_dev, why);
  return topTrash(folderFd, folder.st_dev, why);
}

// The n-th name tried for `name` in the trash: the name itself, then "stem 2.ext", "stem 3.ext"...,
// the stem cut at a whole character where the name would leave no room for the info file's suffix.
QString candidate(const QString& name, int n) {
  const qsizetype dot = name.lastIndexOf('.');
  const bool extension = dot > 0 && QFile::encodeName(name.mid(dot)).size() <= kMostExtensionBytes;
  const qsizetype cut = extension ? dot : name.size();
  const QString tail = (n == 1 ? QString() : QString(" %1").arg(n)) + name.mid(cut);
  const qsizetype room = kMostNameBytes - QFile::encodeName(tail).size();
  QString stem = name.left(cut);
  while (!stem.isEmpty() && QFile::encodeName(stem).size() > room)
    stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() && stem.at(stem.size() - 2).isHighSurrogate()
                  ? 2
                  : 1);
  return stem + tail;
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

Outcome::Outcome(std::nullopt_t) : refusal(errnoText(errno)) {}

Outcome Outcome::refused(QString why) {
  Outcome outcome(std::nullopt);
  outcome.refusal = std::move(why);
  return outcome;
}

Outcome moveIn(int folderFd, const QString& name, const QString& originalPath) {
  QString why;
  const std::optional<Folders> trash = trashFor(folderFd, why);
  if (!trash) return Outcome::refused(why);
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
  return Outcome::refused(QStringLiteral("the Trash holds too many items of that name"));
}

bool putBack(const QString& inTrash, const QString& originalPath) {
  if (renameFresh(AT_FDCWD, QFile::encodeName(inTrash), AT_FDCWD, QFile::encodeName(originalPath)) != 0)
    return false;
  const QFileInfo item(inTrash);
  if (item.dir().dirName() == QLatin1String("files"))
    QFile::remove(QDir::cleanPath(item.path() + "/../info/" + item.fileName() + ".trashinfo"));
  return true;
}

QString oldCopyKept(const QString& path, const Outcome& refused) {
  return QStringLiteral("the old copy at %1 could not be moved to the Trash (%2), so it was kept")
      .arg(path, refused.refusal);
}

}  // namespace kc::Trash
