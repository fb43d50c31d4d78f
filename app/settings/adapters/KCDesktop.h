// The desktop picture and the screen saver, as JSON-ready records, and their restore.
//
//   wallpaperObject        {"path": the main screen's picture file (left out when the desktop shows
//                          none), "options": how that screen shows it (the desktop's own names,
//                          e.g. {"picture-options": "scaled"}; left out when the desktop gives none)}
//   screensaverObject      from the per-host screen saver preferences where that file is present
//                          (KCManager's kKCScreenSaverPath): {"path", "module_name"} from its
//                          "moduleDict" ("path", "moduleName"). Otherwise from the desktop's own
//                          screen saver settings: {"path": the picture it shows, "module_name":
//                          whose settings they are, "idle_delay": seconds, "lock_enabled": bool}.
//                          An empty record when the desktop has no screen saver settings either.
//   loadWallpaperObject    sets the picture on every screen with the main screen's options, each
//                          of them that the record's "options" also names (a text) taken from the
//                          record, so the picture keeps its placement. The picture always comes
//                          out of the item's backup.zip: its entry named by the last component of
//                          the record's "path", unpacked into the application's own "Desktop
//                          Pictures" folder (replacing a picture of that name there). The recorded
//                          path itself is never opened: it names a file on the device that made
//                          the item, and a file at that path here may be anything. The entry is
//                          unpacked alone, and only when it declares at most
//                          PictureFile::kMaxPictureBytes. Nothing when
//                          every screen shows it; else the reason: settings error 7 (no path), 2
//                          (no such picture in the archive, or no archive), 7 with PictureFile's
//                          text (the entry is not a picture by its contents, or too large), 5 with
//                          kNoDesktopPictureText (this desktop has no picture setting, no screen)
//                          or the first screen's refusal (among them settings the desktop would
//                          not store for good).
//   loadScreensaverObject  nothing when the record is restored or there is nothing here to restore:
//                          an empty record, or (without the preferences file) a record of another
//                          screen saver than the desktop's own, or a desktop without one. Where
//                          the preferences file is present, writes the record back into its
//                          "moduleDict", in the file's own format, atomically. Otherwise hands
//                          the record to the desktop's screen saver (members missing from the
//                          record keep their current values). A record never leaves this
//                          computer less guarded: a lock that is on stays on, and an idle delay
//                          stays as it is where the record's is "never" (0) or both longer than
//                          it and than kLongestRestoredIdleDelay; the rest of the record is
//                          restored, and `kept` names what was kept. Its picture, too, is only ever
//                          taken from the item's archive as the wallpaper is: the entry
//                          screensaverPictureEntry() of the record's "path" (unpacked below the
//                          same folder), else the wallpaper's entry of that name (the one picture
//                          both showed); when the archive gives neither, the screen saver keeps
//                          its current picture. The reason when the record could not be written.
//
// Reading throws KCException when there is no desktop background service at all,
// or the preferences file lacks "moduleDict" or one of its members; loadScreensaverObject throws
// when the preferences file has no "moduleDict" or a non-empty record lacks a member.
//
// Thread safety: no state of its own; runs on the caller's thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "DesktopPicture.h"
#include "Error.h"
#include "ScreenSaver.h"

namespace kc {

// Why a picture cannot be set on a desktop without a desktop background service.
inline constexpr const char* kNoDesktopPictureText = "no desktop background setting on this computer";
// What a screen saver record could not change: the screen lock stays on, and the idle delay
// stays where a record would lengthen it past kLongestRestoredIdleDelay or to never.
inline constexpr const char* kKeptLockText = "画面ロックはオンのままにしました。";
inline constexpr const char* kKeptIdleDelayText = "画面ロックまでの時間は変更していません。";
// The longest idle delay (seconds) a record may set beyond this computer's own: longer than the
// desktop's own choices (up to 15 minutes) by far, and short of "never" in effect.
inline constexpr uint kLongestRestoredIdleDelay = 3600;

class KCDesktop {
 public:
  explicit KCDesktop(std::shared_ptr<DesktopPicture> desktop = DesktopPicture::shared(),
                     std::shared_ptr<ScreenSaver> screenSaver = ScreenSaver::shared())
      : desktop_(std::move(desktop)), screenSaver_(std::move(screenSaver)) {}

  QVariantMap wallpaperObject();
  QVariantMap screensaverObject();
  std::optional<Error> loadWallpaperObject(const QVariantMap& wallpaper, const QString& backupPath);
  // `kept`, when given, gets the texts of the settings of this computer the record would have
  // weakened and that were kept (kKeptLockText, kKeptIdleDelayText); empty when none.
  std::optional<Error> loadScreensaverObject(const QVariantMap& screensaver, const QString& backupPath,
                                             QStringList* kept = nullptr);

  // Where restored pictures are unpacked: <user library>/<bundle identifier>/Desktop Pictures.
  static QString restoredPicturesPath();
  // The entry of backup.zip that holds the screen saver's own picture (one that is not the
  // wallpaper) of that path: "screensaver/" and the path's last component.
  static QString screensaverPictureEntry(const QString& picturePath);

 private:
  // The archive's picture under the entry name, unpacked to that name below restoredPicturesPath().
  static Result<QString> unpackPicture(const QString& entry, const QString& backupPath);
  // The desktop's own screen saver as a record; empty without one.
  QVariantMap desktopScreensaverObject();
  std::optional<Error> loadDesktopScreensaverObject(const QVariantMap& screensaver, const QString& backupPath,
                                                    QStringList* kept);

  std::shared_ptr<DesktopPicture> desktop_;
  std::shared_ptr<ScreenSaver> screenSaver_;
};

}  // namespace kc
