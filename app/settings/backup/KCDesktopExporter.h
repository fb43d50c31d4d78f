// The export of the desktop picture and the screen saver (setting type 11, attributes 1100, no
// application): export.json {"desktop": {"wallpaper": {...}, "screensaver": {...}}, "version":
// "1.0"}, the picture file itself in backup.zip (a picture that cannot be packed leaves the item
// without it) and the desktop page. A failed item's error text is "（壁紙かスクリーンセーバー取得）".
//
// The pictures are copied aside first and the copies are what is checked and packed, so the
// archive holds exactly the bytes that were found to be pictures. A wallpaper that is not a
// picture by its contents (PictureFile.h) fails the item before anything is written, with
// PictureFile's error, whose text then follows the item's error text: whatever the desktop setting
// names, only a picture ever leaves this computer in a desktop item. The screen saver's picture,
// when it is another file than the wallpaper, goes into the archive too, under
// KCDesktop::screensaverPictureEntry(); one that is not a picture is left out (the screen saver then
// keeps its own picture where the item is restored) and does not fail the item.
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
  // Packs the checked copies of the pictures into backup.zip.
  bool backup() override;

 protected:
  QString failureText() const override;

 private:
  // The picture copied to the entry name below the copy folder, once the copy was found to be a
  // picture; else the reason (the copy is then gone).
  Result<QString> checkedCopy(const QString& picture, const QString& entry);

  // Holds the copies, laid out as backup.zip's entries, until the exporter goes.
  std::unique_ptr<QTemporaryDir> copyFolder_;
  // What backup() packs: the copy folder once the wallpaper is in it; empty otherwise.
  QString archiveTarget_;
  // The text of the error that refused the picture; empty otherwise.
  QString refusal_;
};

}  // namespace kc
