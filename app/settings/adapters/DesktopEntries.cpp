#include "adapters/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QVariantMap>

#include "Paths.h"
#include "adapters/PackageVersions.h"

namespace kc::DesktopEntries {
namespace {

QStringList applicationFolders() {
  const QString dataHome = Paths::libraryDirectory();
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
  QStringList folders{QDir(dataHome).filePath(QStringLiteral("applications"))};
  for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts))
    folders << QDir(dir).filePath(QStringLiteral("applications"));
  return folders;
}

struct Entry {
  QString type;
  QString name;
  bool hidden = false;
};

// The [Desktop Entry] group's Type, Name and Hidden.
Entry readEntry(const QString& path) {
  Entry entry;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return entry;
  bool inMainGroup = false;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(u'[')) {
      inMainGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (!inMainGroup || equals <= 0) continue;
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    if (key == QLatin1String("Type")) entry.type = value;
    if (key == QLatin1String("Name")) entry.name = value;
    if (key == QLatin1String("Hidden")) entry.hidden = value == QLatin1String("true");
  }
  return entry;
}

}  // namespace

QVariantList applicationRecords() {
  QSet<QString> seenIds;
  QList<QPair<QString, QString>> applications;  // path, name
  for (const QString& folder : applicationFolders()) {
    QStringList paths;
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) paths << it.next();
    paths.sort();
    for (const QString& path : paths) {
      const QString id = QDir(folder).relativeFilePath(path);
      if (seenIds.contains(id)) continue;
      seenIds.insert(id);
      const Entry entry = readEntry(path);
      if (!entry.hidden && entry.type == QLatin1String("Application"))
        applications.append({path, entry.name});
    }
  }
  QStringList paths;
  for (const auto& application : applications) paths << application.first;
  const QHash<QString, QString> versions = PackageVersions::versionsOfFiles(paths);
  QVariantList records;
  for (const auto& [path, name] : applications)
    records << QVariantMap{{QStringLiteral("path"), path},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("version"), versions.value(path, QStringLiteral(""))}};
  return records;
}

}  // namespace kc::DesktopEntries
