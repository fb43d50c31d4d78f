// The rules a folder must pass before it becomes a user folder, checked in this order; the first
// that holds refuses it with its message key (shown as "confirmDialogTitle" / key / "ok"):
// - the root folder "/": "userFolderRootErrorMessage";
// - then, for each folder of the sync's fixed roots (Sync, CameraUpload and the standard folders,
//   whatever their switches: one switched on later must not overlap either), the first of:
//   - the same folder, or one inside it, when that root does not synchronise now (its switch is
//     off): "userFolderStandardFolderErrorMessage" (it is not synchronised, so "already
//     synchronised" would be untrue: the user is told to use the folder's own switch);
//   - the same folder: "userFolderDuplicateErrorMessage";
//   - a folder inside it, or one that contains it (the home folder, say):
//     "userFolderParentErrorMessage" (the same files would go to two cloud folders, and the two
//     roots would share one local record in the state file);
// - then, for each listed folder in list order, the first of:
//   - the same folder: "userFolderDuplicateErrorMessage";
//   - a folder inside it, or one that contains it: "userFolderParentErrorMessage" (two
//     synchronised folders must never overlap, or the same files would go to two cloud folders);
//   - the same last name: "userFolderDuplicateNameErrorMessage" (the cloud folder is
//     "/UserFolder/<last name>").
// Paths are compared component by component ("/a/FooBar" is not inside "/a/Foo"), after a
// trailing "/" and "." or ".." components are resolved, and in Unicode normal form C, the form
// the list keeps.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kc {

// The message key of the first rule that refuses `path` beside the fixed roots' local folders
// (`fixedFolders`, of which `switchedOffFolders` are those that do not synchronise now) and the
// listed user folders; nothing when it may be added.
std::optional<QString> userFolderRefusal(const QString& path, const QStringList& fixedFolders,
                                         const QStringList& switchedOffFolders,
                                         const QStringList& listedPaths);

// The path as the list keeps it: cleaned and in normal form C.
QString userFolderListedPath(const QString& path);

}  // namespace kc
