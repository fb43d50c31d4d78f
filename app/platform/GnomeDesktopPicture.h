// The desktop picture of this system: the desktop's background setting
// (org.gnome.desktop.background through GSettings). It covers every monitor, so there is one
// screen, "main". The picture is "picture-uri" (a file: address; "picture-uri-dark" is set to
// the same picture where the desktop has it) and the options are {"picture-options": how it is
// scaled}. Without that setting on this computer (another desktop than GNOME's) there is no
// screen and no picture. Setting a picture fails, saying why, unless the desktop's settings store
// it for good (GnomeSettings::Change): a picture that would be gone at the next login is not set.
//
// Thread safety: no state beyond its settings; callable from any thread.
#pragma once

#include "DesktopPicture.h"
#include "GnomeSettings.h"

namespace kc {

class GnomeDesktopPicture : public DesktopPicture {
 public:
  explicit GnomeDesktopPicture(std::shared_ptr<GnomeSettings> settings = GnomeSettings::system())
      : settings_(std::move(settings)) {}

  QStringList screens() override;
  std::optional<QString> desktopImagePath(const QString& screen) override;
  QVariantMap desktopImageOptions(const QString& screen) override;
  bool setDesktopImage(const QString& path, const QString& screen, const QVariantMap& options,
                       std::optional<Error>& error) override;

 private:
  // The background settings when `screen` is ours; null otherwise or without the setting.
  GnomeSettings::Settings background(const QString& screen) const;

  std::shared_ptr<GnomeSettings> settings_;
};

}  // namespace kc
