#include "LocalFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <cerrno>

#include "Beneath.h"

namespace kc {

LocalFile LocalFile::opened(FileDescriptor file, QString path) {
  LocalFile local(std::move(path));
  local.held_ = std::make_shared<const FileDescriptor>(std::move(file));
  return local;
}

FileDescriptor LocalFile::openToRead() const {
  // The held file is opened again through its descriptor rather than shared, so that each
  // reader starts at the beginning and none moves another's position.
  FileDescriptor file(
      held_ ? ::open(QFile::encodeName(readablePath()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
            : ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (file && (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))) {
    errno = EINVAL;
    return {};
  }
  return file;
}

QString LocalFile::readablePath() const {
  return held_ ? Beneath::pathThrough(held_->get(), QString()) : path_;
}

}  // namespace kc
