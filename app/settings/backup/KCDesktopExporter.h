// The export of the desktop picture and the screen saver (setting type 11, attributes 1100, no
// application): export.json {"desktop": {"wallpaper": {...}, "screensaver": {...}}, "version":
// "1.0"}, the picture file itself in backup.zip (a picture that cannot be packed leaves the item
// without it) and the desktop page. A failed item's error text is "（壁紙かスクリーンセーバー取得）".
//
// Thread safety: as KCExporter.
#pragma once

#include "backup/KCExporter.h"

namespace kc {

inline constexpr const char* kKCDesktopExporterErrorText = "（壁紙かスクリーンセーバー取得）";

class KCDesktopExporter : public KCExporter {
 public:
  KCDesktopExporter();
  std::optional<QVariantMap> JSONObject() override;
  // Packs the picture into backup.zip.
  bool backup() override;

 protected:
  QString failureText() const override;

 private:
  // The picture file named by the payload.
  QString wallpaperPath_;
};

}  // namespace kc
