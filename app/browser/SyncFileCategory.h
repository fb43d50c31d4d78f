// Whether this computer syncs the cloud file at a path, from the account's extension lists, its
// base settings and the user's sync choices: what opening a file asks before it decides between
// the local sync folder and a fresh download.
//
// The roots are the sync's own (SyncRootTable), tested in their order, and the first that holds
// the path decides. A root holds a path when the path is the root or lies below it, compared by
// whole path components ("/Syncing/a" is not in "/Sync"). The root's base setting must not be
// "disable" and its switch in the user defaults, where it has one, must be on. "/UserFolder" also
// needs an entry of "userPathInfoList" with "check" 1 whose folder's cloud name names the path's
// first component below "/UserFolder". Then the root's extension list decides (the category's
// from the account, else the root's own): "*" keeps every file, otherwise the path's extension
// must equal an entry without regard to letter case.
//
// Thread safety: reentrant; the user defaults are read under their own lock.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "BaseSettings.h"
#include "UserDefaults.h"

namespace kc {

bool isSyncFilePath(const QString& cloudPath, const BaseSettingMap& settings, const UserDefaults& defaults,
                    const QMap<QString, QStringList>& categoryExtensions);

}  // namespace kc
