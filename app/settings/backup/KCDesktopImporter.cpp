#include "backup/KCDesktopImporter.h"

#include <QDir>

#include "adapters/KCDesktop.h"
#include "core/KCConstants.h"
#include "core/KCError.h"

namespace kc {

bool KCDesktopImporter::loadJSONObject() {
  const std::optional<QVariant> payload = payloadForKey(QStringLiteral("desktop"));
  if (!payload) return false;
  const QVariantMap desktop = payload->toMap();
  const QString archive = QDir(basePath()).filePath(kKCBackupFileName);
  KCDesktop adapter;
  const std::optional<Error> pictureRefusal =
      adapter.loadWallpaperObject(desktop.value(QStringLiteral("wallpaper")).toMap(), archive);
  // Another desktop's screen saver, or none, is nothing to restore; only a failed write of this
  // desktop's own fails the item.
  const std::optional<Error> screensaverRefusal =
      adapter.loadScreensaverObject(desktop.value(QStringLiteral("screensaver")).toMap(), archive);
  if (pictureRefusal)
    reportReason(*pictureRefusal);
  else if (screensaverRefusal)
    reportReason(*screensaverRefusal);
  return !pictureRefusal && !screensaverRefusal;
}

}  // namespace kc
