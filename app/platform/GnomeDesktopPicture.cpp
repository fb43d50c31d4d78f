/*
 * Reads and changes the desktop background through GSettings, and supplies the shared
 * DesktopPicture. Each operation on a screen first goes through background(), whose null result
 * covers both an unknown screen and an absent setting. Writes are gathered in one Change and
 * committed together, after a check that the settings store lasts.
 */
#include "GnomeDesktopPicture.h"

#include <gio/gio.h>

#include <QUrl>

#include "SystemService.h"

namespace kc {
namespace {

constexpr const char* kSchema = "org.gnome.desktop.background";
constexpr const char* kMainScreen = "main";

// A function-local static is built at the first call, with thread-safe initialisation, so use from
// other static initialisers does not depend on their order.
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
  // Opened only to learn whether the setting exists; the handle is dropped at once.
  return settings_->open(kSchema) ? QStringList{kMainScreen} : QStringList{};
}

std::optional<QString> GnomeDesktopPicture::desktopImagePath(const QString& screen) {
  const GnomeSettings::Settings settings = background(screen);
  if (!settings) return std::nullopt;
  const QUrl url(GnomeSettings::string(settings.get(), "picture-uri"));
  // An address that is not a file: URL has no local path, so it counts as no picture.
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
  const auto failure = [&error](const QString& reason) {
    error = Error{"GnomeDesktopPicture", 0, reason};
    return false;
  };
  const GnomeSettings::Settings settings = background(screen);
  if (!settings) return failure(QStringLiteral("no desktop background setting"));
  // Asked before anything is written, so this failure leaves the present picture alone.
  if (const std::optional<QString> notLasting = settings_->lastingStoreMissing()) return failure(*notLasting);
  const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
  GnomeSettings::Change change;
  bool taken = change.set(settings.get(), "picture-uri", g_variant_new_string(uri.constData()));
  // Here and below, set() stands before "&& taken", so it is called even after an earlier refusal,
  // while one false result lasts to the end.
  if (GnomeSettings::hasKey(settings.get(), "picture-uri-dark"))
    taken = change.set(settings.get(), "picture-uri-dark", g_variant_new_string(uri.constData())) && taken;
  // A missing option gives an empty string, which leaves the current scaling as it is.
  const QString scaling = options.value("picture-options").toString();
  if (!scaling.isEmpty())
    taken =
        change.set(settings.get(), "picture-options", g_variant_new_string(qUtf8Printable(scaling))) && taken;
  // Commits before either result is examined; if a key was refused and the commit failed too, the
  // refusal is the reason reported.
  const std::optional<QString> notKept = change.commit();
  if (!taken) return failure(QStringLiteral("the desktop refused the picture"));
  if (notKept) return failure(*notKept);
  return true;
}

}  // namespace kc
