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
  KCDesktop adapter;
  std::optional<Error> refusal;
  const bool pictureSet = adapter.loadWallpaperObject(desktop.value(QStringLiteral("wallpaper")).toMap(),
                                                      QDir(basePath()).filePath(kKCBackupFileName), &refusal);
  // Another desktop's screen saver, or none, is nothing to restore; only a failed write of this
  // desktop's own fails the item.
  std::optional<Error> screensaverRefusal;
  const bool screensaverSet = adapter.loadScreensaverObject(
      desktop.value(QStringLiteral("screensaver")).toMap(), &screensaverRefusal);
  if (!pictureSet)
    handleReportError(refusal.value_or(KCExtensions::errorWithKCErrorCode(KCErrorInternal)));
  else if (!screensaverSet)
    handleReportError(screensaverRefusal.value_or(KCExtensions::errorWithKCErrorCode(KCErrorInternal)));
  return pictureSet && screensaverSet;
}

}  // namespace kc
