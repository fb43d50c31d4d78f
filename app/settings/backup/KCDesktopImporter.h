// Imports the desktop (setting type 11): the "desktop" payload of export.json sets the desktop
// picture from its "wallpaper" member and the screen saver from its "screensaver" member, each
// picture taken from the item's backup.zip only, never from the path the item records
// (KCDesktop.h). A picture that the archive does not give, that is not a picture by its contents
// or that the desktop refuses fails the item, the delegate hearing the adapter's reason (a
// settings error 7 or 2, or the desktop's own error) and the item's text naming it after
// "（インポート）". So does a screen saver record of this
// desktop's own that cannot be written, with the screen saver's reason; another desktop's record,
// or an empty one, is nothing to restore.
//
// Thread safety: as KCImporter.
#pragma once

#include "backup/KCImporter.h"

namespace kc {

class KCDesktopImporter : public KCImporter {
 public:
  QList<KCImporterFile> itemFiles() const override;

 protected:
  bool loadJSONObject() override;
};

}  // namespace kc
