#include "backup/KCDesktopImporter.h"

#include <QDir>

#include "adapters/KCDesktop.h"
#include "backup/KCDesktopExporter.h"
#include "core/KCConstants.h"
#include "core/KCError.h"

namespace kc {
namespace {

// The archive holds the desktop picture and the screen saver's: far above what a photo takes.
constexpr quint64 kMaxBackupArchiveBytes = quint64(512) << 20;

}  // namespace

QList<KCImporterFile> KCDesktopImporter::itemFiles() const {
  return KCImporter::itemFiles() << KCImporterFile{QString::fromLatin1(kKCBackupFileName),
                                                   kMaxBackupArchiveBytes};
}

bool KCDesktopImporter::loadJSONObject() {
  const std::optional<QVariant> payload = payloadForKey(QStringLiteral("desktop"));
  if (!payload) return false;
  const QVariantMap desktop = payload->toMap();
  const QString archive = QDir(basePath()).filePath(kKCBackupFileName);
  const QVariantMap wallpaper = desktop.value(QStringLiteral("wallpaper")).toMap();
  KCDesktop adapter;
  QStringList notes;
  std::optional<Error> pictureRefusal;
  if (wallpaper.value(QString::fromUtf8(kKCDesktopPictureLeftOutKey)).toBool())
    notes << QString::fromUtf8(kKCDesktopPictureNotInItemText);
  else
    pictureRefusal = adapter.loadWallpaperObject(wallpaper, archive);
  // Another desktop's screen saver, or none, is nothing to restore; only a failed write of this
  // desktop's own fails the item.
  QStringList kept;
  const std::optional<Error> screensaverRefusal =
      adapter.loadScreensaverObject(desktop.value(QStringLiteral("screensaver")).toMap(), archive, &kept);
  notes << kept;
  if (pictureRefusal)
    reportReason(*pictureRefusal);
  else if (screensaverRefusal)
    reportReason(*screensaverRefusal);
  if (!notes.isEmpty()) setResultNote(QStringLiteral("（%1）").arg(notes.join(QString())));
  return !pictureRefusal && !screensaverRefusal;
}

}  // namespace kc
