/*
 * Lists the desktop applications that can open a file, judged by its name. The name gives a set of
 * types, each installed entry is tested against that set, and the matches are sorted for display.
 */
#include "OpenWithApplications.h"

#include <QCollator>
#include <QMimeDatabase>
#include <QSet>
#include <algorithm>

#include "FileItemSort.h"
#include "ObjectFormat.h"
#include "adapters/DesktopEntries.h"

namespace kc {
namespace {

// The file's type and every type it derives from, by their canonical names.
QSet<QString> typesOf(const QString& fileName) {
  // MatchExtension goes by the name alone, so the file is not read and need not exist.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  QSet<QString> names{type.name()};
  for (const QString& ancestor : type.allAncestors()) names.insert(ancestor);
  return names;
}

// An entry may list a type by one of its aliases ("text/x-csv" for "text/csv").
bool opensAnyOf(const DesktopEntries::DesktopEntry& entry, const QSet<QString>& types) {
  const QMimeDatabase database;
  return std::any_of(entry.mimeTypes.begin(), entry.mimeTypes.end(), [&](const QString& listed) {
    const QMimeType type = database.mimeTypeForName(listed);
    // Known names are reduced to their canonical form, as in the set; a name the database lacks is
    // compared as written.
    return types.contains(type.isValid() ? type.name() : listed);
  });
}

}  // namespace

QList<OpenWithApplication> openWithApplications(const QString& fileName) {
  const QSet<QString> types = typesOf(fileName);
  QList<OpenWithApplication> found;
  // Ancestor types count, so an editor that lists only "text/plain" is also offered for a CSV
  // file.
  for (const DesktopEntries::DesktopEntry& entry : DesktopEntries::applications())
    if (!entry.noDisplay && !entry.terminal && opensAnyOf(entry, types))
      found.append({entry.path, entry.name, entry.icon});
  const QCollator collator = FileItemSort::nameCollator();
  // Stable, so entries with equal names keep the order in which they were found.
  std::stable_sort(found.begin(), found.end(),
                   [&](const OpenWithApplication& a, const OpenWithApplication& b) {
                     return collator.compare(a.name, b.name) < 0;
                   });
  return found;
}

QString openWithTitle(const QString& name, const QString& version) {
  return version.isEmpty() ? name : formatObjects(QStringLiteral("%@ (%@)"), {name, version});
}

}  // namespace kc
