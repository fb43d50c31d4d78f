// GNOME's real schemas from /usr/share/glib-2.0/schemas, compiled into a folder of the test's
// own, for GnomeSettings::inMemory(): settings that behave like the desktop's (types, ranges,
// defaults) without reaching the user's. kGnomeDesktopSchemas are the background, screen saver and
// session schemas; an unrelated schema alone stands for a desktop other than GNOME.
//
// Thread safety: use from one thread.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "GnomeSettings.h"

namespace kc::testing {

inline const QStringList kGnomeDesktopSchemas{"org.gnome.desktop.background", "org.gnome.desktop.screensaver",
                                              "org.gnome.desktop.session"};
inline constexpr const char* kUnrelatedSchema = "org.gnome.system.locale";

class GnomeTestSchemas {
 public:
  static constexpr const char* kInstalled = "/usr/share/glib-2.0/schemas";

  // Compiles the named schemas (and the desktop's enumerations they refer to).
  explicit GnomeTestSchemas(const QStringList& schemaIds) {
    QStringList files{"org.gnome.desktop.enums.xml"};
    for (const QString& id : schemaIds) files << id + ".gschema.xml";
    for (const QString& file : files) {
      if (!QFile::copy(QDir(kInstalled).filePath(file), dir_.filePath(file))) {
        missing_ =
            QStringLiteral("%1 is not installed in %2 (gsettings-desktop-schemas)").arg(file, kInstalled);
        return;
      }
    }
    QProcess compiler;
    compiler.start("glib-compile-schemas", {dir_.path()});
    if (!compiler.waitForFinished() || compiler.exitCode() != 0)
      missing_ = "glib-compile-schemas failed: " + compiler.readAllStandardError();
  }

  // Why the schemas could not be compiled; empty when they were.
  const QString& missing() const { return missing_; }
  // A fresh in-memory backend over the compiled schemas.
  std::shared_ptr<GnomeSettings> settings() const { return GnomeSettings::inMemory(dir_.path()); }

 private:
  QTemporaryDir dir_;
  QString missing_;
};

}  // namespace kc::testing
