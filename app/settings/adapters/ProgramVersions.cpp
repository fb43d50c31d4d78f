/*
 * Both functions work down a list of sources and return the first version that is not empty, so a
 * missing or empty source only passes the search on. The browser's own record in the profile
 * folder comes before the installed package's version, which is consulted only when that record
 * gives nothing.
 */
#include "adapters/ProgramVersions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "adapters/PackageVersions.h"
#include "core/MozillaIni.h"

namespace kc::ProgramVersions {

QString mozillaVersion(const QStringList& programs) {
  for (const QString& program : programs) {
    QStringList folders;
    // Debian links /usr/bin/firefox-esr to the program; Thunderbird's is a script, its program
    // in /usr/lib/thunderbird.
    if (const QString executable = QStandardPaths::findExecutable(program); !executable.isEmpty())
      folders << QFileInfo(QFileInfo(executable).canonicalFilePath()).path();
    folders << QStringLiteral("/usr/lib/") + program;
    for (const QString& folder : folders) {
      const QString version = MozillaIni::value(QDir(folder).filePath(QStringLiteral("application.ini")),
                                                QStringLiteral("App"), QStringLiteral("Version"));
      if (!version.isEmpty()) return version;
    }
  }
  return QStringLiteral("");
}

QString chromeVersion(const QString& profileFolder, const QString& package) {
  if (!profileFolder.isEmpty()) {
    QFile lastVersion(QDir(profileFolder).filePath(QStringLiteral("Last Version")));
    if (lastVersion.open(QIODevice::ReadOnly)) {
      const QString version = QString::fromUtf8(lastVersion.readAll()).trimmed();
      if (!version.isEmpty()) return version;
    }
  }
  QString version = PackageVersions::versionOfPackage(package);
  // Without a colon indexOf gives -1 and mid(0) keeps the whole text; "1:115.0-2" becomes
  // "115.0-2".
  version = version.mid(version.indexOf(u':') + 1);  // the epoch
  // The last hyphen starts the revision, as the version before it may hold hyphens itself:
  // "1.2-3-4" gives "1.2-3".
  return version.left(version.lastIndexOf(u'-') < 0 ? version.size() : version.lastIndexOf(u'-'));
}

}  // namespace kc::ProgramVersions
