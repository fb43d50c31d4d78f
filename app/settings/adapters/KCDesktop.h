// The desktop picture and the screen saver, as JSON-ready records, and their restore.
//
//   wallpaperObject        {"path": the main screen's picture file}
//   screensaverObject      from the per-host screen saver preferences where that file is present
//                          (KCManager's kKCScreenSaverPath): {"path", "module_name"} from its
//                          "moduleDict" ("path", "moduleName"). Otherwise from the desktop's own
//                          screen saver settings: {"path": the picture it shows, "module_name":
//                          whose settings they are, "idle_delay": seconds, "lock_enabled": bool}.
//                          An empty record when the desktop has no screen saver settings either.
//   loadWallpaperObject    sets the picture on every screen with the main screen's options. When
//                          the file is no longer at its path, the picture is taken from the item's
//                          backup.zip instead, unpacked into the application's own
//                          "Desktop Pictures" folder (never into the recorded folder, and never
//                          outside that folder). Nothing when every screen shows it; else the
//                          reason: settings error 7 (no path), 2 (no picture, or it cannot be
//                          unpacked) or the first screen's refusal.
//   loadScreensaverObject  nothing when the record is restored or there is nothing here to restore:
//                          an empty record, or (without the preferences file) a record of another
//                          screen saver than the desktop's own, or a desktop without one. Where
//                          the preferences file is present, writes the record back into its
//                          "moduleDict", in the file's own format, atomically. Otherwise hands
//                          the record to the desktop's screen saver (members missing from the
//                          record keep their current values, and so does the picture when its
//                          "path" is not an existing file). The reason when the record could not
//                          be written.
//
// Reading throws KCException when there is no picture (or no desktop background service at all),
// or the preferences file lacks "moduleDict" or one of its members; loadWallpaperObject throws
// when there is no desktop background service to set the picture on; loadScreensaverObject
// throws when the preferences file has no "moduleDict" or a non-empty record lacks a member.
//
// Thread safety: no state of its own; runs on the caller's thread.
#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "DesktopPicture.h"
#include "Error.h"
#include "ScreenSaver.h"

namespace kc {

class KCDesktop {
 public:
  explicit KCDesktop(std::shared_ptr<DesktopPicture> desktop = DesktopPicture::shared(),
                     std::shared_ptr<ScreenSaver> screenSaver = ScreenSaver::shared())
      : desktop_(std::move(desktop)), screenSaver_(std::move(screenSaver)) {}

  QVariantMap wallpaperObject();
  QVariantMap screensaverObject();
  std::optional<Error> loadWallpaperObject(const QVariantMap& wallpaper, const QString& backupPath);
  std::optional<Error> loadScreensaverObject(const QVariantMap& screensaver);

  // Where restored pictures are unpacked: <user library>/<bundle identifier>/Desktop Pictures.
  static QString restoredPicturesPath();

 private:
  // The picture unpacked from the archive; null when it cannot be.
  QString unpackPicture(const QString& fileName, const QString& backupPath);
  // The desktop's own screen saver as a record; empty without one.
  QVariantMap desktopScreensaverObject();
  std::optional<Error> loadDesktopScreensaverObject(const QVariantMap& screensaver);

  std::shared_ptr<DesktopPicture> desktop_;
  std::shared_ptr<ScreenSaver> screenSaver_;
};

}  // namespace kc
