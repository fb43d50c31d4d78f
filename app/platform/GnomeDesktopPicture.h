// The desktop picture of this system: the desktop's background setting
// (org.gnome.desktop.background through GSettings). It covers every monitor, so there is one
// screen, "main". The picture is "picture-uri" (a file: address; "picture-uri-dark" is set to
// the same picture where the desktop has it) and the options are {"picture-options": how it is
// scaled}. Without that setting on this computer there is no screen and no picture.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include "DesktopPicture.h"

namespace kc {

class GnomeDesktopPicture : public DesktopPicture {
 public:
  QStringList screens() override;
  std::optional<QString> desktopImagePath(const QString& screen) override;
  QVariantMap desktopImageOptions(const QString& screen) override;
  bool setDesktopImage(const QString& path, const QString& screen, const QVariantMap& options,
                       std::optional<Error>& error) override;
};

}  // namespace kc
