// The export of the desktop picture and the screen saver (setting type 11, attributes 1100, no
// application): export.json {"desktop": {"wallpaper": {...}, "screensaver": {...}}, "version":
// "1.0"}, the picture file itself in backup.zip (a picture that cannot be packed leaves the item
// without it) and the desktop page. A failed item's error text is "（壁紙かスクリーンセーバー取得）".
//
// The picture is copied aside first and the copy is what is checked and packed, so the archive
// holds exactly the bytes that were found to be a picture. A file that is not a picture by its
// contents (PictureFile.h) fails the item before anything is written, with PictureFile's error,
// whose text then follows the item's error text: whatever the desktop setting names, only a
// picture ever leaves this computer in a desktop item.
//
// Thread safety: as KCExporter.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "backup/KCExporter.h"

namespace kc {

inline constexpr const char* kKCDesktopExporterErrorText = "（壁紙かスクリーンセーバー取得）";

class KCDesktopExporter : public KCExporter {
 public:
  KCDesktopExporter();
  std::optional<QVariantMap> JSONObject() override;
  // Packs the checked copy of the picture into backup.zip.
  bool backup() override;

 protected:
  QString failureText() const override;

 private:
  // The picture copied into a folder of the exporter's own, once the copy was found to be a
  // picture; else the reason.
  Result<QString> checkedCopy(const QString& picture);

  // Holds the copy until the exporter goes.
  std::unique_ptr<QTemporaryDir> copyFolder_;
  // The checked copy of the picture file named by the payload.
  QString wallpaperPath_;
  // The text of the error that refused the picture; empty otherwise.
  QString refusal_;
};

}  // namespace kc
