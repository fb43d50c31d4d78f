// The user's Trash as the desktop keeps it: an item goes to the trash's "files" folder under a
// name of its own there, beside a ".trashinfo" file in "info" that records its former path and
// the time it was deleted, so that a file manager can put it back. An item on the home's file
// system goes to the home trash ("$XDG_DATA_HOME/Trash"); an item on another file system to the
// trash at the top of that file system (".Trash-<uid>"), made for the user when missing.
//
// Thread safety: stateless; the trash's names are claimed by creating the ".trashinfo" file
// exclusively, so two threads or programs never take one name.
#pragma once

#include <QString>
#include <optional>

namespace kc::Trash {

// Moves the item `name` of the open folder `folderFd` to the Trash by that folder (one rename
// relative to it, never a walk of a path), so that the item moved is the one in that very folder,
// whatever its folder's path leads to meanwhile. `originalPath` is the former path the Trash
// records. Returns the item's path in the Trash; nothing (errno set) when it stayed where it was.
std::optional<QString> moveIn(int folderFd, const QString& name, const QString& originalPath);

}  // namespace kc::Trash
