// What the import window hands to an import run: the one exported item the user chose (its cloud
// folder /Settings/<device>/import/<kind folder>/<item>) and the setting type its kind imports as.
//
// Thread safety: plain values.
#pragma once

#include <QString>

#include "core/KCSettingType.h"

namespace kc {

struct ImportRequest {
  // The "path" of the item's record: the item folder in the cloud.
  QString itemPath;
  // 2 bookmarks (the run asks which browser first), 8 Wi-Fi, 0 address book, 11 desktop.
  KCSettingType settingType = KCSettingTypeNone;
};

}  // namespace kc
