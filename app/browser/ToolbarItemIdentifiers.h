// The items of a cloud file window's toolbar, in order, by identifier: Back, Forward and Up, the
// sync button and the sync status image (unless the base setting "file_sync" is "disable"),
// download and upload, the view switch, messages (unless "notice" is "disable"), the device
// information, settings and the backup status image (unless "configuration" is "disable"), quit,
// a stretching space, and preferences. A setting the account did not send counts as not
// "disable".
//
// Thread safety: reentrant.
#pragma once

#include <QStringList>

#include "BaseSettings.h"

namespace kc {

inline const QString kFlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");

QStringList toolbarDefaultItemIdentifiers(const BaseSettingMap& baseSettings);

}  // namespace kc
