// The export of the desktop picture and the screen saver (setting type 11, attributes 1100, no
// application): export.json {"desktop": {"wallpaper": {...}, "screensaver": {...}}, "version":
// "1.0"}, the picture file itself in backup.zip and the desktop page. A failed item's error text
// is "（壁紙かスクリーンセーバー取得）".
//
// The pictures are copied aside first and the copies are what is checked and packed, so the
// archive holds exactly the bytes that were found to be pictures (PictureFile.h), of at most
// PictureFile::kMaxPictureBytes: whatever the desktop setting names, only a picture ever leaves
// this computer in a desktop item. A wallpaper that cannot be carried (none set, a file that is
// gone, a slideshow's XML or anything else that is no picture, one too large, one that cannot be
// copied) does not fail the item: the records are backed up without it, the wallpaper record
// gets kKCDesktopPictureLeftOutKey (true), and the succeeded item's text says why
// (kKCDesktopPictureLeftOutText). The screen saver's picture, when it is another file than the
// wallpaper, goes into the archive too, under KCDesktop::screensaverPictureEntry(); one that is
// not a picture is left out (the screen saver then keeps its own picture where the item is
// restored).
//
// Thread safety: as KCExporter.
#pragma once

#include <QTemporaryDir>
#include <memory>

#include "backup/KCExporter.h"

namespace kc {

inline constexpr const char* kKCDesktopExporterErrorText = "（壁紙かスクリーンセーバー取得）";
// The wallpaper record's member that says its picture is not in the item's archive.
inline constexpr const char* kKCDesktopPictureLeftOutKey = "picture_left_out";
// The succeeded item's text when the picture was left out; %1 is the reason.
inline constexpr const char* kKCDesktopPictureLeftOutText = "（壁紙の画像は含めていません：%1）";
// Reasons of their own: the desktop shows no picture, and the picture's file is gone.
inline constexpr const char* kKCDesktopNoPictureText = "壁紙に画像が設定されていません。";
inline constexpr const char* kKCDesktopMissingPictureText = "壁紙のファイルが見つかりません。";

class KCDesktopExporter : public KCExporter {
 public:
  KCDesktopExporter();
  std::optional<QVariantMap> JSONObject() override;
  // Packs the checked copies of the pictures into backup.zip.
  bool backup() override;

 protected:
  QString failureText() const override;
  QString resultNote() const override;

 private:
  // The picture copied to the entry name below the copy folder, once the copy was found to be a
  // picture; else the reason (the copy is then gone).
  Result<QString> checkedCopy(const QString& picture, const QString& entry);

  // Holds the copies, laid out as backup.zip's entries, until the exporter goes.
  std::unique_ptr<QTemporaryDir> copyFolder_;
  // What backup() packs: the copy folder once the wallpaper is in it; empty otherwise.
  QString archiveTarget_;
  // Why the wallpaper's picture is not in the item; empty when it is.
  QString leftOut_;
};

}  // namespace kc
