#include "GnomeDesktopPicture.h"

#include <gio/gio.h>

#include <QUrl>

#include "SystemService.h"

namespace kc {
namespace {

constexpr const char* kSchema = "org.gnome.desktop.background";
constexpr const char* kMainScreen = "main";

SystemService<DesktopPicture>& holder() {
  static SystemService<DesktopPicture> service([] { return std::make_shared<GnomeDesktopPicture>(); });
  return service;
}

}  // namespace

std::shared_ptr<DesktopPicture> DesktopPicture::shared() { return holder().get(); }
void DesktopPicture::setShared(std::shared_ptr<DesktopPicture> desktop) { holder().set(std::move(desktop)); }

GnomeSettings::Settings GnomeDesktopPicture::background(const QString& screen) const {
  if (screen != QLatin1String(kMainScreen)) return nullptr;
  return settings_->open(kSchema);
}

QStringList GnomeDesktopPicture::screens() {
  return settings_->open(kSchema) ? QStringList{kMainScreen} : QStringList{};
}

std::optional<QString> GnomeDesktopPicture::desktopImagePath(const QString& screen) {
  const GnomeSettings::Settings settings = background(screen);
  if (!settings) return std::nullopt;
  const QUrl url(GnomeSettings::string(settings.get(), "picture-uri"));
  if (!url.isLocalFile()) return std::nullopt;
  return url.toLocalFile();
}

QVariantMap GnomeDesktopPicture::desktopImageOptions(const QString& screen) {
  const GnomeSettings::Settings settings = background(screen);
  if (!settings) return {};
  return {{"picture-options", GnomeSettings::string(settings.get(), "picture-options")}};
}

bool GnomeDesktopPicture::setDesktopImage(const QString& path, const QString& screen,
                                          const QVariantMap& options, std::optional<Error>& error) {
  const GnomeSettings::Settings settings = background(screen);
  if (!settings) {
    error = Error{"GnomeDesktopPicture", 0, QStringLiteral("no desktop background setting")};
    return false;
  }
  const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
  bool written = g_settings_set_string(settings.get(), "picture-uri", uri.constData());
  if (GnomeSettings::hasKey(settings.get(), "picture-uri-dark"))
    written = g_settings_set_string(settings.get(), "picture-uri-dark", uri.constData()) && written;
  const QString scaling = options.value("picture-options").toString();
  if (!scaling.isEmpty())
    written = g_settings_set_string(settings.get(), "picture-options", qUtf8Printable(scaling)) && written;
  GnomeSettings::sync();
  if (!written) error = Error{"GnomeDesktopPicture", 0, QStringLiteral("the desktop refused the picture")};
  return written;
}

}  // namespace kc
