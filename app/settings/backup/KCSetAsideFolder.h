// An application's live data folder, set aside while a restore fills its place, so that a failed
// restore can put it back.
//
// The copy sits next to the folder under its path, "-" and the time of creation as
// yyyyMMddHHmmss, with a counter when that name is taken (KCManager::backupPathForOriginalPath).
// After moveAside() the restore either succeeds, and discard() deletes the copy, or fails, and
// putBack() brings the earlier state back:
// - a folder that was moved aside replaces whatever the restore left at its place;
// - where nothing existed before, whatever the restore left is deleted;
// - an item that existed but was not moved (not a folder, or the move failed) is left alone.
// putBack() does nothing when moveAside() was never called. Errors of discard() and putBack()
// are logged only: a copy that cannot be moved back stays at the copy path.
//
// Thread safety: one object per restore, used on one thread.
#pragma once

#include <QString>
#include <optional>

#include "Error.h"

namespace kc {

class KCSetAsideFolder {
 public:
  explicit KCSetAsideFolder(QString targetPath);

  const QString& targetPath() const { return targetPath_; }
  const QString& copyPath() const { return copyPath_; }

  // Moves the target to the copy path when it is a folder or a symbolic link to one (the link
  // itself is moved).
  // The file system's error when the move fails (an existing copy path included); the target is
  // then still in place.
  std::optional<Error> moveAside();
  void discard();
  void putBack();

 private:
  QString targetPath_;
  QString copyPath_;
  bool prepared_ = false;
  bool existed_ = false;
  bool moved_ = false;
};

}  // namespace kc
