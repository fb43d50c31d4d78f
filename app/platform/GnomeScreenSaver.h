// GNOME's screen saver, through GSettings: the idle delay is "idle-delay" of
// org.gnome.desktop.session, the picture ("picture-uri", a file: address) and the lock
// ("lock-enabled") are those of org.gnome.desktop.screensaver, and the module is that schema's
// name. Without both schemas on this computer there are no settings. As for the desktop picture,
// settings the desktop would not store for good are not set, and the reason says why.
//
// Thread safety: no state beyond its settings; callable from any thread.
#pragma once

#include "GnomeSettings.h"
#include "ScreenSaver.h"

namespace kc {

class GnomeScreenSaver : public ScreenSaver {
 public:
  static constexpr const char* kModule = "org.gnome.desktop.screensaver";

  explicit GnomeScreenSaver(std::shared_ptr<GnomeSettings> settings = GnomeSettings::system())
      : settings_(std::move(settings)) {}

  std::optional<ScreenSaverSettings> settings() override;
  bool setSettings(const ScreenSaverSettings& settings, std::optional<Error>& error) override;

 private:
  std::shared_ptr<GnomeSettings> settings_;
};

}  // namespace kc
