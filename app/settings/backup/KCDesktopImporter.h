// Imports the desktop (setting type 11): the "desktop" payload of export.json sets the desktop
// picture from its "wallpaper" member (taken from the item's backup.zip when the recorded file is
// gone) and the screen saver from its "screensaver" member (KCDesktop.h). The item counts as
// imported whether or not the adapter could apply them; only a missing payload key or an
// exception fails it.
//
// Thread safety: as KCImporter.
#pragma once

#include "backup/KCImporter.h"

namespace kc {

class KCDesktopImporter : public KCImporter {
 protected:
  bool loadJSONObject() override;
};

}  // namespace kc
