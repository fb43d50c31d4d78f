// Where the local folder walks (FileManagerUtil.h) learn about files: the entries of a folder,
// an item's own attributes (symbolic links are not followed) and whether the user may write it.
// The system source asks the kernel; a test derives from it to answer differently for chosen
// paths (an item owned by root, a read-only item when the test runs as root, a failed read).
// Thread-safe.
#pragma once

#include <sys/types.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "Error.h"

namespace kc {

struct FileAttributes {
  bool isDirectory = false;
  bool isSymbolicLink = false;
  bool isRegularFile = false;
  quint64 size = 0;
  QDateTime modificationDate;
  uid_t ownerId = 0;
};

class FileAttributeSource {
 public:
  // The domain of the errors below; their code is the errno value.
  static const QString kErrorDomain;

  static const FileAttributeSource& system();

  virtual ~FileAttributeSource() = default;

  // The names of the folder's entries, without "." and "..", sorted by their bytes so that
  // walks are repeatable. std::nullopt with `error` set when the folder cannot be read.
  virtual std::optional<QStringList> contentsOfDirectory(const QString& path, Error& error) const;
  // std::nullopt with `error` set when the item cannot be read (code ENOENT when it is gone).
  virtual std::optional<FileAttributes> attributesOfItem(const QString& path, Error& error) const;
  // Whether the user running the process may change the item.
  virtual bool isWritableFile(const QString& path) const;
};

}  // namespace kc
