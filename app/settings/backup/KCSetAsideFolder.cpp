/*
 * Moves a folder out of the way by renaming it, and later either deletes the copy or renames it
 * back. Three flags link the calls: moveAside() records that it ran, whether something was there
 * and whether the rename worked, and putBack() chooses its action from them. Both paths are fixed
 * in the constructor, so the calls work on the same pair.
 */
#include "backup/KCSetAsideFolder.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "AppLog.h"
#include "FileAttributeSource.h"
#include "core/KCManager.h"

namespace kc {
namespace {

namespace fs = std::filesystem;

fs::path nativePath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

Error fileSystemError(int code, const QString& path) {
  return Error{FileAttributeSource::kErrorDomain, code,
               QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(std::strerror(code)), path)};
}

// Does not follow links, so a dangling link counts as existing; so does a path whose status cannot
// be read.
bool itemExists(const fs::path& path) {
  std::error_code ignored;
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

void removeLeftovers(const QString& path) {
  std::error_code failure;
  fs::remove_all(nativePath(path), failure);
  if (failure) KC_LOG("", "%s", qUtf8Printable(fileSystemError(failure.value(), path).description));
}

}  // namespace

KCSetAsideFolder::KCSetAsideFolder(QString targetPath)
    : targetPath_(std::move(targetPath)), copyPath_(KCManager::backupPathForOriginalPath(targetPath_)) {}

std::optional<Error> KCSetAsideFolder::moveAside() {
  // Set before any early return, so putBack() also acts when nothing was moved.
  prepared_ = true;
  const fs::path target = nativePath(targetPath_);
  std::error_code ignored;
  existed_ = itemExists(target);
  // A link to a folder is moved itself, so that the restore never writes through it.
  if (!fs::is_directory(target, ignored)) return std::nullopt;
  // A rename onto an existing empty folder would succeed and hide it; never reuse a copy path.
  if (itemExists(nativePath(copyPath_))) return fileSystemError(EEXIST, copyPath_);
  std::error_code failure;
  fs::rename(target, nativePath(copyPath_), failure);
  if (failure) return fileSystemError(failure.value(), targetPath_);
  moved_ = true;
  return std::nullopt;
}

void KCSetAsideFolder::discard() {
  if (moved_) removeLeftovers(copyPath_);
  moved_ = false;
}

void KCSetAsideFolder::putBack() {
  if (!prepared_) return;
  if (moved_) {
    // A rename cannot replace a folder that has content, so the partial restore goes first.
    removeLeftovers(targetPath_);
    std::error_code failure;
    fs::rename(nativePath(copyPath_), nativePath(targetPath_), failure);
    if (failure) KC_LOG("", "%s", qUtf8Printable(fileSystemError(failure.value(), copyPath_).description));
    // Cleared even when the rename failed, so a later discard() does not delete the remaining
    // copy.
    moved_ = false;
  } else if (!existed_) {
    removeLeftovers(targetPath_);
  }
}

}  // namespace kc
