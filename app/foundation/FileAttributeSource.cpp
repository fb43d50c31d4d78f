/*
 * Answers questions about folders and items with direct POSIX calls and turns a failed read into
 * an Error holding the errno value. Paths are encoded with QFile::encodeName on the way in, and
 * entry names are decoded on the way out. The class has no data members, so callers can share the
 * one instance from system().
 */
#include "FileAttributeSource.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace kc {
namespace {

Error errnoError(int code, const QString& path) {
  return Error{FileAttributeSource::kErrorDomain, code,
               QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(std::strerror(code)), path)};
}

// Widened to 64 bits before the multiplication. Nanoseconds are cut to milliseconds: 1 s and
// 999999 ns give 1000 ms.
QDateTime modificationDate(const struct stat& status) {
  return QDateTime::fromMSecsSinceEpoch(
      qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

}  // namespace

const QString FileAttributeSource::kErrorDomain = QStringLiteral("POSIX");

const FileAttributeSource& FileAttributeSource::system() {
  static const FileAttributeSource source;
  return source;
}

std::optional<QStringList> FileAttributeSource::contentsOfDirectory(const QString& path, Error& error) const {
  // The deleter closes the folder on every return path and is not called for a null pointer.
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(QFile::encodeName(path).constData()), closedir);
  if (!folder) {
    error = errnoError(errno, path);
    return std::nullopt;
  }
  std::vector<QByteArray> names;
  // readdir() returns null both at the end and on failure, and only a failure sets errno. It is
  // therefore cleared before each call, here and at the end of the loop body.
  errno = 0;
  while (const dirent* entry = readdir(folder.get())) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
    errno = 0;
  }
  if (errno != 0) {
    error = errnoError(errno, path);
    return std::nullopt;
  }
  // Sorted as raw bytes before decoding, so the order does not depend on the locale.
  std::sort(names.begin(), names.end());
  QStringList result;
  result.reserve(qsizetype(names.size()));
  for (const QByteArray& name : names) result.append(QFile::decodeName(name));
  return result;
}

std::optional<FileAttributes> FileAttributeSource::attributesOfItem(const QString& path, Error& error) const {
  struct stat status {};
  // lstat() describes a link itself; stat() would make a link to a folder look like a folder.
  if (lstat(QFile::encodeName(path).constData(), &status) != 0) {
    error = errnoError(errno, path);
    return std::nullopt;
  }
  FileAttributes attributes;
  attributes.isDirectory = S_ISDIR(status.st_mode);
  attributes.isSymbolicLink = S_ISLNK(status.st_mode);
  attributes.isRegularFile = S_ISREG(status.st_mode);
  attributes.size = quint64(status.st_size);
  attributes.modificationDate = modificationDate(status);
  attributes.ownerId = status.st_uid;
  return attributes;
}

bool FileAttributeSource::isWritableFile(const QString& path) const {
  // access() checks with the real user id, and a failure of another kind, such as a missing item,
  // also gives false.
  return access(QFile::encodeName(path).constData(), W_OK) == 0;
}

}  // namespace kc
