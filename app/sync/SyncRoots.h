// The roots of a run, in their fixed order (SyncRootTable): the Sync folder, Desktop, Documents, Pictures
// (cloud
// "/Photos"), CameraUpload, Music, Movies, then each checked user folder (cloud
// "/UserFolder/<last component>", in normal form C like every cloud name). A root whose base setting is
// "disable" is left out (a missing setting counts as enabled); a root with a switch in the user defaults also
// needs that switch on. Each root filters files by its category's extensions, or by its own list when the
// account sent none for the category.
//
// The standard folders are the desktop's user folders (Paths::userFolder: the XDG user
// directories, the videos folder for Movies), wherever they were moved or however they are
// named; Sync and CameraUpload sit in the home folder. A user folder the desktop has turned off
// (pointed at the home folder itself) is no root.
//
// Thread safety: reentrant; the user defaults are read under their own lock.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "BaseSettings.h"
#include "SyncRootTable.h"
#include "SyncScan.h"
#include "UserDefaults.h"

namespace kc {

// The local folder of a fixed root, the one every run uses (and the preferences show); nothing
// when the desktop has turned that user folder off, whatever the root's switch.
std::optional<QString> fixedRootLocalFolder(const FixedSyncRoot& fixed);

QList<SyncRoot> buildSyncRoots(const BaseSettingMap& settings, const UserDefaults& defaults,
                               const QMap<QString, QStringList>& categoryExtensions);

// The local path the sync keeps for a cloud path: the inverse of the roots above, by the user
// defaults alone (the base settings are not consulted). A root matches the cloud path itself or a
// path below it; a user folder is "/UserFolder/<name>", the first checked user folder whose last
// component is that name. The path is given as spelled on disk as far as it exists there (a
// folder named in decomposed form is found under its composed name). Nothing for a path in no
// root this computer syncs, or with a "." or ".." component (it would lead out of the root).
std::optional<QString> localPathForCloudPath(const UserDefaults& defaults, const QString& cloudPath);

// The keys a root has in the state file, as a run records them: its cloud folder and its local
// folder. For the fixed root of that switch in the user defaults (such as "syncPhotos"; nothing
// for another key) the local folder is left out when the desktop has turned it off, as no run
// then records one; for a user folder it is the folder's path.
QStringList fixedRootStateKeys(const QString& defaultsKey);
QStringList userFolderStateKeys(const QString& folderPath);

}  // namespace kc
