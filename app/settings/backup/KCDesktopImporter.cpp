#include "backup/KCDesktopImporter.h"

#include <QDir>

#include "adapters/KCDesktop.h"
#include "backup/KCConstants.h"

namespace kc {

bool KCDesktopImporter::loadJSONObject() {
  const std::optional<QVariant> payload = payloadForKey(QStringLiteral("desktop"));
  if (!payload) return false;
  const QVariantMap desktop = payload->toMap();
  KCDesktop adapter;
  adapter.loadWallpaperObject(desktop.value(QStringLiteral("wallpaper")).toMap(),
                              QDir(basePath()).filePath(kKCBackupFileName));
  adapter.loadScreensaverObject(desktop.value(QStringLiteral("screensaver")).toMap());
  return true;
}

}  // namespace kc
