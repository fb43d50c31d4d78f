// The desktop picture and the screen saver module, as JSON-ready records, and their restore.
//
//   wallpaperObject        {"path": the main screen's picture file}
//   screensaverObject      {"path", "module_name"} from "moduleDict" ("path", "moduleName") of the
//                          per-host screen saver preferences (KCManager's kKCScreenSaverPath)
//   loadWallpaperObject    sets the picture on every screen with the main screen's options. When
//                          the file is no longer at its path, the picture is taken from the item's
//                          backup.zip instead, unpacked into the application's own
//                          "Desktop Pictures" folder (never into the recorded folder, and never
//                          outside that folder). False when the picture cannot be found or
//                          unpacked, or any screen refuses it, with the reason when asked: settings
//                          error 7 (no path), 2 (no picture) or the first screen's refusal; true
//                          when there is no screen.
//   loadScreensaverObject  writes the record back into "moduleDict" of the preferences file, in
//                          the file's own format, atomically; false when there is no such file or
//                          the write fails.
//
// Reading throws KCException when the picture, the preferences file, its "moduleDict" or one of
// its members is missing; loadScreensaverObject throws when the file has no "moduleDict" or the
// record lacks a member.
//
// Thread safety: no state of its own; runs on the caller's thread.
#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "DesktopPicture.h"
#include "Error.h"

namespace kc {

class KCDesktop {
 public:
  explicit KCDesktop(std::shared_ptr<DesktopPicture> desktop = DesktopPicture::shared())
      : desktop_(std::move(desktop)) {}

  QVariantMap wallpaperObject();
  QVariantMap screensaverObject();
  bool loadWallpaperObject(const QVariantMap& wallpaper, const QString& backupPath,
                           std::optional<Error>* reason = nullptr);
  bool loadScreensaverObject(const QVariantMap& screensaver);

  // Where restored pictures are unpacked: <user library>/<bundle identifier>/Desktop Pictures.
  static QString restoredPicturesPath();

 private:
  // The picture unpacked from the archive; null when it cannot be.
  QString unpackPicture(const QString& fileName, const QString& backupPath);

  std::shared_ptr<DesktopPicture> desktop_;
};

}  // namespace kc
