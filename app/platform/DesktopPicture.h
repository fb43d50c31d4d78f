// The desktop picture of each screen and the options it is shown with (scaling, colour...).
// Screens are named; the first is the main screen.
//
// The system's desktop picture is the desktop's background setting (GnomeDesktopPicture.h):
// one screen, "main", since the setting covers every monitor; without that setting there are no
// screens.
//
// Thread safety: shared() and setShared() are thread-safe; implementations must be callable
// from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "Error.h"

namespace kc {

class DesktopPicture {
 public:
  virtual ~DesktopPicture() = default;

  virtual QStringList screens() = 0;
  // The local file shown on the screen; nullopt when there is none or the screen is unknown.
  virtual std::optional<QString> desktopImagePath(const QString& screen) = 0;
  virtual QVariantMap desktopImageOptions(const QString& screen) = 0;
  virtual bool setDesktopImage(const QString& path, const QString& screen, const QVariantMap& options,
                               std::optional<Error>& error) = 0;

  static std::shared_ptr<DesktopPicture> shared();
  // Installs a desktop; nullptr goes back to the system's.
  static void setShared(std::shared_ptr<DesktopPicture> desktop);
};

}  // namespace kc
