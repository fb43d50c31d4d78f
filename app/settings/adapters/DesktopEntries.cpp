/*
 * Finds the installed applications by parsing the .desktop files below the XDG data folders.
 * applicationFolders() lists the folders by precedence, and applications() keeps the first file it
 * meets for an id, so the folder order decides which one wins. readEntry() parses a single file
 * for both applications() and read(), but only applications() filters on type and visibility and
 * fills in the id. applicationRecords() adds package versions to that result.
 */
#include "adapters/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QVariantMap>
#include <optional>

#include "Paths.h"
#include "adapters/PackageVersions.h"

namespace kc::DesktopEntries {
namespace {

QStringList applicationFolders() {
  const QString dataHome = Paths::libraryDirectory();
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
  // The user's own folder comes first so that its entries win over the system's of the same id.
  QStringList folders{QDir(dataHome).filePath(QStringLiteral("applications"))};
  for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts))
    folders << QDir(dir).filePath(QStringLiteral("applications"));
  return folders;
}

// What an escaped character stands for: "\s" a space, "\n", "\t" and "\r" their controls, any
// other ("\\", an escaped list separator) itself.
QChar unescapedChar(QChar escaped) {
  static const QHash<QChar, QChar> controls{{u's', u' '}, {u'n', u'\n'}, {u't', u'\t'}, {u'r', u'\r'}};
  return controls.value(escaped, escaped);
}

// A value's escapes undone; with a separator, the value split at each unescaped one (an empty
// last item, after the usual trailing ";", is dropped).
QStringList unescapedItems(const QString& value, std::optional<QChar> separator) {
  // Starts with one empty item, so last() is valid throughout and unescaped() can take the first.
  // With ';', the text "text/html;a\;b;" gives "text/html" and "a;b". Only a last empty item is
  // dropped, so "a;;b" keeps its middle one, and a lone backslash at the end stays as it is.
  QStringList items{QString()};
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    if (separator && c == *separator)
      items.append(QString());
    else if (c == u'\\' && i + 1 < value.size())
      items.last() += unescapedChar(value.at(++i));
    else
      items.last() += c;
  }
  if (separator && items.last().isEmpty()) items.removeLast();
  return items;
}

QString unescaped(const QString& value) { return unescapedItems(value, std::nullopt).constFirst(); }

// The type and the hidden mark serve only to filter in applications(), so they stay out of the
// public fields.
struct Entry {
  QString type;
  bool hidden = false;
  DesktopEntry fields;
};

// Gives nullopt only when the file cannot be opened; a file without the main group gives an entry
// with just its path set.
std::optional<Entry> readEntry(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  Entry entry;
  entry.fields.path = path;
  bool inMainGroup = false;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(u'[')) {
      // Later groups, such as "[Desktop Action new]", have a Name and Exec of their own, which
      // must not overwrite the application's.
      inMainGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (!inMainGroup || equals <= 0) continue;
    // Localised keys ("Name[ja]") and comments never equal these names.
    const QString key = line.left(equals).trimmed();
    // Split at the first "=" only: "Exec=env A=1 app" has the value "env A=1 app".
    const QString value = line.mid(equals + 1).trimmed();
    if (key == QLatin1String("Type")) entry.type = value;
    if (key == QLatin1String("Name")) entry.fields.name = unescaped(value);
    if (key == QLatin1String("Icon")) entry.fields.icon = unescaped(value);
    if (key == QLatin1String("MimeType")) entry.fields.mimeTypes = unescapedItems(value, u';');
    // Kept as written, with its escapes still in place, unlike Name and Icon.
    if (key == QLatin1String("Exec")) entry.fields.exec = value;
    if (key == QLatin1String("NoDisplay")) entry.fields.noDisplay = value == QLatin1String("true");
    if (key == QLatin1String("Terminal")) entry.fields.terminal = value == QLatin1String("true");
    if (key == QLatin1String("Hidden")) entry.hidden = value == QLatin1String("true");
  }
  return entry;
}

}  // namespace

QList<DesktopEntry> applications() {
  QSet<QString> seenIds;
  QList<DesktopEntry> found;
  for (const QString& folder : applicationFolders()) {
    QStringList paths;
    QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) paths << it.next();
    // The iterator promises no order. Sorting settles which file wins when two in one folder share
    // an id: "a-b.desktop" comes before "a/b.desktop", and both have the id "a-b.desktop".
    paths.sort();
    for (const QString& path : paths) {
      const QString id = QDir(folder).relativeFilePath(path).replace(u'/', u'-');
      if (seenIds.contains(id)) continue;
      // Recorded before the entry is read and filtered, so a user's file with Hidden=true also
      // masks the system's file of the same id.
      seenIds.insert(id);
      std::optional<Entry> entry = readEntry(path);
      if (!entry || entry->hidden || entry->type != QLatin1String("Application")) continue;
      entry->fields.id = id;
      found.append(std::move(entry->fields));
    }
  }
  return found;
}

QVariantList applicationRecords() {
  const QList<DesktopEntry> entries = applications();
  QStringList paths;
  for (const DesktopEntry& entry : entries) paths << entry.path;
  // Asked once for all paths together; a file without a known version gets an empty string in its
  // record.
  const QHash<QString, QString> versions = PackageVersions::versionsOfFiles(paths);
  QVariantList records;
  for (const DesktopEntry& entry : entries)
    records << QVariantMap{{QStringLiteral("path"), entry.path},
                           {QStringLiteral("name"), entry.name},
                           {QStringLiteral("version"), versions.value(entry.path, QStringLiteral(""))}};
  return records;
}

// Applies no filter, so hidden entries and other types are returned too, and leaves the id unset.
std::optional<DesktopEntry> read(const QString& path) {
  std::optional<Entry> entry = readEntry(path);
  if (!entry) return std::nullopt;
  return std::move(entry->fields);
}

}  // namespace kc::DesktopEntries
