#include "GnomeDesktopPicture.h"

#include <gio/gio.h>

#include <QUrl>
#include <memory>

#include "SystemService.h"

namespace kc {
namespace {

constexpr const char* kSchema = "org.gnome.desktop.background";
constexpr const char* kMainScreen = "main";

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, GObjectUnref>;

// The background settings; null when the schema is not installed (GSettings would abort).
Settings backgroundSettings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
  if (!schema) return nullptr;
  g_settings_schema_unref(schema);
  return Settings(g_settings_new(kSchema));
}

bool hasKey(GSettings* settings, const char* key) {
  GSettingsSchema* schema = nullptr;
  g_object_get(settings, "settings-schema", &schema, nullptr);
  const bool has = schema && g_settings_schema_has_key(schema, key);
  if (schema) g_settings_schema_unref(schema);
  return has;
}

QString stringSetting(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  const QString text = QString::fromUtf8(value);
  g_free(value);
  return text;
}

SystemService<DesktopPicture>& holder() {
  static SystemService<DesktopPicture> service([] { return std::make_shared<GnomeDesktopPicture>(); });
  return service;
}

}  // namespace

std::shared_ptr<DesktopPicture> DesktopPicture::shared() { return holder().get(); }
void DesktopPicture::setShared(std::shared_ptr<DesktopPicture> desktop) { holder().set(std::move(desktop)); }

QStringList GnomeDesktopPicture::screens() {
  return backgroundSettings() ? QStringList{kMainScreen} : QStringList{};
}

std::optional<QString> GnomeDesktopPicture::desktopImagePath(const QString& screen) {
  const Settings settings = backgroundSettings();
  if (!settings || screen != QLatin1String(kMainScreen)) return std::nullopt;
  const QUrl url(stringSetting(settings.get(), "picture-uri"));
  if (!url.isLocalFile()) return std::nullopt;
  return url.toLocalFile();
}

QVariantMap GnomeDesktopPicture::desktopImageOptions(const QString& screen) {
  const Settings settings = backgroundSettings();
  if (!settings || screen != QLatin1String(kMainScreen)) return {};
  return {{"picture-options", stringSetting(settings.get(), "picture-options")}};
}

bool GnomeDesktopPicture::setDesktopImage(const QString& path, const QString& screen,
                                          const QVariantMap& options, std::optional<Error>& error) {
  const Settings settings = backgroundSettings();
  if (!settings || screen != QLatin1String(kMainScreen)) {
    error = Error{"GnomeDesktopPicture", 0, QStringLiteral("no desktop background setting")};
    return false;
  }
  const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
  bool written = g_settings_set_string(settings.get(), "picture-uri", uri.constData());
  if (hasKey(settings.get(), "picture-uri-dark"))
    written = g_settings_set_string(settings.get(), "picture-uri-dark", uri.constData()) && written;
  const QString scaling = options.value("picture-options").toString();
  if (!scaling.isEmpty())
    written = g_settings_set_string(settings.get(), "picture-options", qUtf8Printable(scaling)) && written;
  g_settings_sync();
  if (!written) error = Error{"GnomeDesktopPicture", 0, QStringLiteral("the desktop refused the picture")};
  return written;
}

}  // namespace kc
