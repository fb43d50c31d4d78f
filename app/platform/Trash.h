// The user's Trash as the desktop keeps it: an item goes to the trash's "files" folder under a
// name of its own there, beside a ".trashinfo" file in "info" that records its full former path
// and the time it was deleted, so that a file manager can put it back. A name too long to take
// the info file's suffix is shortened in the trash, at a whole character.
//
// Which trash: an item on the home's file system goes to the home trash ("$XDG_DATA_HOME/Trash",
// its whole path made, mode 0700, where missing). An item on another file system goes to the top
// of that file system, where another user may have made the folders first, so each is checked on
// its opened descriptor, never followed through a link: "$topdir/.Trash/$uid" when ".Trash" is a
// real folder with the sticky bit, else "$topdir/.Trash-$uid"; the trash folder and its "files"
// and "info" must be real folders of the user's own that no one else may write (made mode 0700
// where missing). When none qualifies the item stays where it is, and the refusal says why.
//
// Thread safety: stateless; the trash's names are claimed by creating the ".trashinfo" file
// exclusively, so two threads or programs never take one name.
#pragma once

#include <QString>
#include <optional>

namespace kc::Trash {

// Where an item went in the Trash, or why it stayed where it was.
struct Outcome {
  // Moved; `inTrash` is its path there. (Implicit, as are the next, so that a stand-in Trash
  // answers a path or std::nullopt.)
  Outcome(QString inTrash) : path(std::move(inTrash)) {}
  // Stayed, for the reason errno gives.
  Outcome(std::nullopt_t);
  // Stayed, for `why`.
  static Outcome refused(QString why);

  explicit operator bool() const { return path.has_value(); }

  std::optional<QString> path;
  QString refusal;
};

// Moves the item `name` of the open folder `folderFd` to the Trash by that folder (one rename
// relative to it, never a walk of a path), so that the item moved is the one in that very folder,
// whatever its folder's path leads to meanwhile. `originalPath` is the former path the Trash
// records.
Outcome moveIn(int folderFd, const QString& name, const QString& originalPath);

// Moves an item that moveIn() put at `inTrash` back to `originalPath`, never over an item there,
// and removes its info file. False, the item staying in the Trash, when it cannot be moved.
bool putBack(const QString& inTrash, const QString& originalPath);

// The reason a replacement gives when the old copy at `path` could not go to the Trash and was
// kept: it names the Trash and the refusal.
QString oldCopyKept(const QString& path, const Outcome& refused);

}  // namespace kc::Trash
