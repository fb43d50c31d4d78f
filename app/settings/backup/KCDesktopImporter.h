// Imports the desktop (setting type 11): the "desktop" payload of export.json sets the desktop
// picture from its "wallpaper" member and the screen saver from its "screensaver" member, each
// picture taken from the item's backup.zip only, never from the path the item records
// (KCDesktop.h). A picture that the archive does not give, that is not a picture by its contents
// or that the desktop refuses fails the item, the delegate hearing the adapter's reason (a
// settings error 7 or 2, or the desktop's own error) and the item's text naming it after
// "（インポート）". So does a screen saver record of this desktop's own that cannot be written,
// with the screen saver's reason; another desktop's record, or an empty one, is nothing to
// restore. A wallpaper record whose picture was left out of the item (kKCDesktopPictureLeftOutKey)
// leaves the picture of this computer as it is, and the screen saver is restored all the same.
// A succeeded item's text names, in brackets, what it left as it was: the picture not in the
// item (kKCDesktopPictureNotInItemText), and the screen lock settings the record would have
// weakened (KCDesktop's kKeptLockText, kKeptIdleDelayText).
//
// Thread safety: as KCImporter.
#pragma once

#include "backup/KCImporter.h"

namespace kc {

// The note when the item holds no picture: this computer's picture is kept.
inline constexpr const char* kKCDesktopPictureNotInItemText =
    "壁紙の画像はバックアップに含まれていないため、今の壁紙のままです。";

class KCDesktopImporter : public KCImporter {
 public:
  QList<KCImporterFile> itemFiles() const override;

 protected:
  bool loadJSONObject() override;
};

}  // namespace kc
