/*
 * Maps one ScreenSaverSettings value onto keys of two GSettings schemas and back, and holds the
 * process-wide ScreenSaver instance. Reading needs both schemas. Writing first checks the module,
 * the schemas and the store, and only then writes the keys through a single Change, whose commit
 * decides whether the values were kept.
 */
#include "GnomeScreenSaver.h"

#include <gio/gio.h>

#include <QUrl>

#include "SystemService.h"

namespace kc {
namespace {

constexpr const char* kSessionSchema = "org.gnome.desktop.session";

// A function-local static, built on first use, so shared() and setShared() work on the same holder
// whatever the order of static initialization.
SystemService<ScreenSaver>& holder() {
  static SystemService<ScreenSaver> service([] { return std::make_shared<GnomeScreenSaver>(); });
  return service;
}

Error failure(const QString& reason) { return Error{"GnomeScreenSaver", 0, reason}; }

}  // namespace

std::shared_ptr<ScreenSaver> ScreenSaver::shared() { return holder().get(); }
void ScreenSaver::setShared(std::shared_ptr<ScreenSaver> screenSaver) {
  holder().set(std::move(screenSaver));
}

std::optional<ScreenSaverSettings> GnomeScreenSaver::settings() {
  const GnomeSettings::Settings screensaver = settings_->open(kModule);
  const GnomeSettings::Settings session = settings_->open(kSessionSchema);
  if (!screensaver || !session) return std::nullopt;
  // The key may hold a remote address; that is reported as no picture rather than as a path.
  const QUrl picture(GnomeSettings::string(screensaver.get(), "picture-uri"));
  return ScreenSaverSettings{kModule, picture.isLocalFile() ? picture.toLocalFile() : QString(),
                             g_settings_get_uint(session.get(), "idle-delay"),
                             bool(g_settings_get_boolean(screensaver.get(), "lock-enabled"))};
}

bool GnomeScreenSaver::setSettings(const ScreenSaverSettings& settings, std::optional<Error>& error) {
  if (settings.module != QLatin1String(kModule)) {
    error = failure(QStringLiteral("not this desktop's screen saver: %1").arg(settings.module));
    return false;
  }
  const GnomeSettings::Settings screensaver = settings_->open(kModule);
  const GnomeSettings::Settings session = settings_->open(kSessionSchema);
  if (!screensaver || !session) {
    error = failure(QStringLiteral("no screen saver settings"));
    return false;
  }
  // Asked before the first write, so a store that would lose the values is left untouched.
  if (const std::optional<QString> notLasting = settings_->lastingStoreMissing()) {
    error = failure(*notLasting);
    return false;
  }
  GnomeSettings::Change change;
  bool taken = change.set(session.get(), "idle-delay", g_variant_new_uint32(settings.idleDelay));
  // The call stands left of && so that this key is written even when the one before was refused;
  // the other order would skip it.
  taken = change.set(screensaver.get(), "lock-enabled", g_variant_new_boolean(settings.lockEnabled)) && taken;
  if (!settings.picturePath.isEmpty()) {
    const QByteArray uri = QUrl::fromLocalFile(settings.picturePath).toEncoded();
    taken = change.set(screensaver.get(), "picture-uri", g_variant_new_string(uri.constData())) && taken;
  }
  // Commits even after a refusal, so the values that were accepted are still flushed. A refusal
  // takes precedence in the error reported, and accepted values are not rolled back.
  const std::optional<QString> notKept = change.commit();
  if (!taken)
    error = failure(QStringLiteral("the desktop refused the screen saver settings"));
  else if (notKept)
    error = failure(*notKept);
  return taken && !notKept;
}

}  // namespace kc
