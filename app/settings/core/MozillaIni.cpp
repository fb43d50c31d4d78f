/*
 * Turns each trimmed line into a new section or into a pair of the section opened last, and
 * answers lookups by scanning those lists from the start, so the first duplicate wins.
 */
#include "core/MozillaIni.h"

#include <QFile>

namespace kc::MozillaIni {

QString Section::value(const QString& key) const {
  for (const auto& [k, v] : values)
    if (k == key) return v;
  return {};
}

QList<Section> read(const QString& path) {
  QList<Section> sections;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return sections;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      sections.append({line.mid(1, line.size() - 2), {}});
    } else if (const qsizetype equals = line.indexOf(u'=');
               equals > 0 && !line.startsWith(u';') && !sections.isEmpty()) {
      // Pairs before the first section are dropped, as are lines starting with "=" or ";".
      // "Path=a=b" splits at the first "=" and gives "a=b".
      sections.last().values.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
  }
  return sections;
}

QString value(const QString& path, const QString& section, const QString& key) {
  for (const Section& candidate : read(path))
    if (candidate.name == section) return candidate.value(key);
  return {};
}

}  // namespace kc::MozillaIni
