#include "backup/KCDesktopImporter.h"

#include <QDir>

#include "adapters/KCDesktop.h"
#include "adapters/KCError.h"
#include "backup/KCConstants.h"

namespace kc {

bool KCDesktopImporter::loadJSONObject() {
  const std::optional<QVariant> payload = payloadForKey(QStringLiteral("desktop"));
  if (!payload) return false;
  const QVariantMap desktop = payload->toMap();
  KCDesktop adapter;
  std::optional<Error> refusal;
  const bool pictureSet = adapter.loadWallpaperObject(desktop.value(QStringLiteral("wallpaper")).toMap(),
                                                      QDir(basePath()).filePath(kKCBackupFileName), &refusal);
  // This system keeps no screen saver preferences of that kind, so that result is not looked at.
  adapter.loadScreensaverObject(desktop.value(QStringLiteral("screensaver")).toMap());
  if (!pictureSet) handleReportError(refusal.value_or(KCExtensions::errorWithKCErrorCode(KCErrorInternal)));
  return pictureSet;
}

}  // namespace kc
