// A local file that an operation reads: named by its path, or already open, resolved by the caller
// where the path alone could not be trusted (below a sync folder whose subfolders may be swapped
// for links), with its path kept for logs and reports.
//
// Thread safety: an object is immutable; copies share the descriptor they hold, which stays open
// until the last copy goes, and may be used on any thread.
#pragma once

#include <QString>
#include <memory>

#include "FileDescriptor.h"

namespace kc {

class LocalFile {
 public:
  // The file at `path`, opened when it is read; a link there is never followed.
  LocalFile(QString path) : path_(std::move(path)) {}              // NOLINT(google-explicit-constructor)
  LocalFile(const char* path) : path_(QString::fromUtf8(path)) {}  // NOLINT(google-explicit-constructor)
  // A file the caller opened (to read, or O_PATH), known under `path`.
  static LocalFile opened(FileDescriptor file, QString path);

  const QString& path() const { return path_; }
  bool isOpened() const { return held_ != nullptr; }

  // A descriptor of its own to read the file from its start, when it is a regular file: the held
  // file opened again, or the path opened without following a link at its end and without
  // waiting for a writer of a FIFO. Closed, with errno set, otherwise.
  FileDescriptor openToRead() const;
  // A path that reads this same file, for libraries that take a name: the path itself, or the
  // held file through the process's descriptor of it. Valid while this object (or a copy) lives.
  QString readablePath() const;

 private:
  QString path_;
  std::shared_ptr<const FileDescriptor> held_;
};

}  // namespace kc
