// Opening paths below a folder without leaving it: every component of the relative path must be
// a plain name of a real folder or file found at the moment of the open, never a symbolic link,
// "." or "..", so a folder swapped for a link meanwhile leads nowhere instead of out of the
// folder. The kernel resolves the path in one step (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS) where it can; where it lacks that call, each folder is opened in turn with
// O_NOFOLLOW relative to the one before. Both ways refuse the same paths.
//
// Thread safety: the functions are stateless and may be called from any thread; the switch that
// forces the walk is for tests and atomic.
#pragma once

#include <sys/types.h>

#include <QString>
#include <utility>

#include "FileDescriptor.h"

namespace kc::Beneath {

// The folder at `path` itself, to resolve below (a link on the way to it is followed: the folder
// is the one the user chose). Closed (errno set) when it is not a folder.
FileDescriptor openFolder(const QString& path);

// Opens `relative` below the folder `folderFd` with `flags` (O_CLOEXEC and O_NOFOLLOW are added)
// and, when creating, `mode`. An empty path opens the folder itself again. Closed, with errno
// set, when the path is absolute, holds an empty, "." or ".." component, meets a link or a
// missing folder, or the open fails.
FileDescriptor open(int folderFd, const QString& relative, int flags, mode_t mode = 0);

// The folder at `relative` below `folderFd`, made (mode 0777 before the umask) where missing,
// component by component, without following a link; closed (errno set) on failure. A folder
// made before a later component failed stays.
FileDescriptor makeFolders(int folderFd, const QString& relative);

// A path for code that names files by path only: it reaches `name` in the open folder through the
// process's descriptor of it, so an open, rename or removal by this path lands in that folder
// whatever its own name leads to meanwhile. Valid while `folderFd` stays open.
QString pathThrough(int folderFd, const QString& name);

// Splits "a/b/c" into "a/b" and "c" (no folder part: "").
std::pair<QString, QString> splitLast(const QString& relative);

// Tests: true makes open() walk the folders one by one as on a kernel without openat2.
void setWalkForced(bool forced);

}  // namespace kc::Beneath
