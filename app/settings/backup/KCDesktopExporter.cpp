#include "backup/KCDesktopExporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include "AppLog.h"
#include "Paths.h"
#include "adapters/KCDesktop.h"
#include "adapters/PictureFile.h"
#include "core/KCError.h"

namespace kc {

KCDesktopExporter::KCDesktopExporter() { setItem(KCSettingTypeDesktop, CreateKCAttributes(1, 1, 0, 0)); }

std::optional<QVariantMap> KCDesktopExporter::JSONObject() {
  KC_LOG("", "%s", "desktop export");
  refusal_.clear();
  KCDesktop desktop;
  const QVariantMap wallpaper = desktop.wallpaperObject();
  if (wallpaper.contains(QStringLiteral("path"))) {
    const Result<QString> copy = checkedCopy(wallpaper.value(QStringLiteral("path")).toString());
    if (!copy) {
      refusal_ = copy.error()->description;
      handleReportError(*copy.error());
      return std::nullopt;
    }
    wallpaperPath_ = *copy;
  }
  const QVariantMap desktopObject{{QStringLiteral("wallpaper"), wallpaper},
                                  {QStringLiteral("screensaver"), desktop.screensaverObject()}};
  KC_LOG("", "%s", QJsonDocument::fromVariant(desktopObject).toJson(QJsonDocument::Compact).constData());
  return JSONObjectWithPayload("desktop", desktopObject);
}

Result<QString> KCDesktopExporter::checkedCopy(const QString& picture) {
  const QFileInfo original(picture);
  // Only a regular file is read: a device or a pipe would never end.
  if (!original.isFile()) {
    KC_LOG("", "Refused the desktop picture %s: not a file", qUtf8Printable(picture));
    return PictureFile::notAPictureError();
  }
  const QString temporary = Paths::privateTemporaryDirectory();
  if (temporary.isEmpty()) return KCExtensions::errorWithKCErrorCode(KCErrorInternal);
  copyFolder_ = std::make_unique<QTemporaryDir>(QDir(temporary).filePath(QStringLiteral("desktop-XXXXXX")));
  const QString copy = copyFolder_->filePath(original.fileName());
  QFile in(picture);
  if (!copyFolder_->isValid() || !in.copy(copy)) {
    KC_LOG("", "Failed:copy[%s, path=%s]", qUtf8Printable(in.errorString()), qUtf8Printable(picture));
    return KCExtensions::errorWithKCErrorCode(KCErrorInternal);
  }
  if (!PictureFile::isPicture(copy)) {
    KC_LOG("", "Refused the desktop picture %s: not a picture", qUtf8Printable(picture));
    return PictureFile::notAPictureError();
  }
  // The archive entry carries the picture's own time.
  QFile stamped(copy);
  if (stamped.open(QIODevice::ReadWrite))
    stamped.setFileTime(original.lastModified(), QFileDevice::FileModificationTime);
  return copy;
}

bool KCDesktopExporter::backup() { return archiveWithPath(wallpaperPath_); }

QString KCDesktopExporter::failureText() const {
  return QString::fromUtf8(kKCDesktopExporterErrorText) + refusal_;
}

}  // namespace kc
