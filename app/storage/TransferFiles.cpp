#include "TransferFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <filesystem>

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

// Writes the file's data through to the disk, and learns whether the disk took it all: a
// write-back error that no one has taken yet shows here, however the file was written.
std::optional<QString> flushToDisk(const QString& path) {
  const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  const int failure = fd < 0 || fdatasync(fd) != 0 ? errno : 0;
  if (fd >= 0) close(fd);
  if (failure == 0) return std::nullopt;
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

std::optional<QString> replaceLocalFile(const QString& downloadedPath, const QString& localPath) {
  if (std::optional<QString> failure = flushToDisk(downloadedPath)) return failure;
  std::optional<QString> inTrash;
  if (std::optional<QString> kept = trashOldCopy(localPath, inTrash)) return kept;
  std::error_code failure;
  std::filesystem::rename(QFile::encodeName(downloadedPath).toStdString(),
                          QFile::encodeName(localPath).toStdString(), failure);
  if (!failure) return std::nullopt;
  KC_LOG("", "Failed:NSFileManager::moveItemAtPath:toPath:error:[%s]", failure.message().c_str());
  if (inTrash && !QFile::rename(*inTrash, localPath))
    KC_LOG("", "Failed:NSFileManager::moveItemAtPath:toPath:error:[%s]", qUtf8Printable(*inTrash));
  return QStringLiteral("cannot put the download in place at ") + localPath;
}

}  // namespace kc::TransferFiles
