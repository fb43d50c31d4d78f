#include "backup/KCDesktopExporter.h"

#include <QJsonDocument>

#include "AppLog.h"
#include "adapters/KCDesktop.h"

namespace kc {

KCDesktopExporter::KCDesktopExporter() { setItem(KCSettingTypeDesktop, CreateKCAttributes(1, 1, 0, 0)); }

std::optional<QVariantMap> KCDesktopExporter::JSONObject() {
  KC_LOG("", "%s", "desktop export");
  KCDesktop desktop;
  const QVariantMap wallpaper = desktop.wallpaperObject();
  if (wallpaper.contains(QStringLiteral("path")))
    wallpaperPath_ = wallpaper.value(QStringLiteral("path")).toString();
  const QVariantMap desktopObject{{QStringLiteral("wallpaper"), wallpaper},
                                  {QStringLiteral("screensaver"), desktop.screensaverObject()}};
  KC_LOG("", "%s", QJsonDocument::fromVariant(desktopObject).toJson(QJsonDocument::Compact).constData());
  return JSONObjectWithPayload("desktop", desktopObject);
}

bool KCDesktopExporter::backup() { return archiveWithPath(wallpaperPath_); }

QString KCDesktopExporter::failureText() const { return QString::fromUtf8(kKCDesktopExporterErrorText); }

}  // namespace kc
