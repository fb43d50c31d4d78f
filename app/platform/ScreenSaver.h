// The screen saver of this desktop: which one it is, the picture it shows, after how many idle
// seconds the session starts it and whether it then locks the screen.
//
// The system's is GNOME's (GnomeScreenSaver.h). Where the desktop keeps no screen saver settings,
// settings() is nullopt and nothing can be set.
//
// Thread safety: shared() and setShared() are thread-safe; implementations must be callable
// from any thread.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "Error.h"

namespace kc {

struct ScreenSaverSettings {
  QString module;       // whose settings these are; only that screen saver takes them back
  QString picturePath;  // the local picture it shows; empty when none
  uint idleDelay = 0;   // seconds of inactivity before it starts; 0 is never
  bool lockEnabled = false;
  bool operator==(const ScreenSaverSettings&) const = default;
};

class ScreenSaver {
 public:
  virtual ~ScreenSaver() = default;

  virtual std::optional<ScreenSaverSettings> settings() = 0;
  // Applies settings whose module is this screen saver's; false with the reason otherwise. An
  // empty picture path leaves the picture as it is.
  virtual bool setSettings(const ScreenSaverSettings& settings, std::optional<Error>& error) = 0;

  static std::shared_ptr<ScreenSaver> shared();
  // Installs a screen saver; nullptr goes back to the system's.
  static void setShared(std::shared_ptr<ScreenSaver> screenSaver);
};

}  // namespace kc
