// The desktop picture and the screen saver, as JSON-ready records, and their restore.
//
//   wallpaperObject        {"path": the main screen's picture file}
//   screensaverObject      from the per-host screen saver preferences where that file is present
//                          (KCManager's kKCScreenSaverPath): {"path", "module_name"} from its
//                          "moduleDict" ("path", "moduleName"). Otherwise from the desktop's own
//                          screen saver settings: {"path": the picture it shows, "module_name":
//                          whose settings they are, "idle_delay": seconds, "lock_enabled": bool}.
//                          An empty record when the desktop has no screen saver settings either.
//   loadWallpaperObject    sets the picture on every screen with the main screen's options. The
//                          picture always comes out of the item's backup.zip: its entry named by
//                          the last component of the record's "path", unpacked into the
//                          application's own "Desktop Pictures" folder (replacing a picture of
//                          that name there). The recorded path itself is never opened: it names a
//                          file on the device that made the item, and a file at that path here
//                          may be anything. Nothing when every screen shows it; else the reason:
//                          settings error 7 (no path), 2 (no such picture in the archive, or no
//                          archive), 7 with PictureFile's text (the entry is not a picture by its
//                          contents) or the first screen's refusal.
//   loadScreensaverObject  nothing when the record is restored or there is nothing here to restore:
//                          an empty record, or (without the preferences file) a record of another
//                          screen saver than the desktop's own, or a desktop without one. Where
//                          the preferences file is present, writes the record back into its
//                          "moduleDict", in the file's own format, atomically. Otherwise hands
//                          the record to the desktop's screen saver (members missing from the
//                          record keep their current values). Its picture, too, is only ever
//                          taken from the item's archive as the wallpaper is; when the archive
//                          gives none, the screen saver keeps its current picture. The reason
//                          when the record could not be written.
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
  std::optional<Error> loadScreensaverObject(const QVariantMap& screensaver, const QString& backupPath);

  // Where restored pictures are unpacked: <user library>/<bundle identifier>/Desktop Pictures.
  static QString restoredPicturesPath();

 private:
  // The archive's picture of the recorded path's name, unpacked into restoredPicturesPath().
  static Result<QString> unpackPicture(const QString& recordedPath, const QString& backupPath);
  // The desktop's own screen saver as a record; empty without one.
  QVariantMap desktopScreensaverObject();
  std::optional<Error> loadDesktopScreensaverObject(const QVariantMap& screensaver,
                                                    const QString& backupPath);

  std::shared_ptr<DesktopPicture> desktop_;
  std::shared_ptr<ScreenSaver> screenSaver_;
};

}  // namespace kc
