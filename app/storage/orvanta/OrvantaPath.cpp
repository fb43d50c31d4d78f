/*
 * Splits and joins cloud paths purely as text, without asking whether an item exists.
 * pathComponents is the base for lastName, while parentPath cuts the string itself and must drop
 * trailing slashes first.
 */
#include "OrvantaPath.h"

namespace kc::OrvantaPath {

QStringList pathComponents(const QString& path) {
  QStringList components;
  if (path.startsWith(QLatin1Char('/'))) components.append(QStringLiteral("/"));
  for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) components.append(name);
  // The size check keeps "/" from yielding its root twice.
  if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) components.append(QStringLiteral("/"));
  return components;
}

QString parentPath(const QString& path) {
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QString();
  if (slash == 0) return QStringLiteral("/");
  return trimmed.left(slash);
}

QString lastName(const QString& path) {
  const QStringList components = pathComponents(path);
  // Searches backwards to pass over the "/" that a trailing slash adds, so "/a/b/" gives "b".
  for (qsizetype i = components.size() - 1; i >= 0; --i)
    if (components[i] != QLatin1String("/")) return components[i];
  return components.isEmpty() ? QString() : QStringLiteral("/");
}

QString join(const QString& folder, const QString& name) {
  if (folder.endsWith(QLatin1Char('/'))) return folder + name;
  return folder + QLatin1Char('/') + name;
}

QString extension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Covers both a missing dot (-1) and a leading one (0), so ".profile" has no extension.
  if (dot <= 0 || dot == name.size() - 1) return QString();
  return name.mid(dot + 1);
}

}  // namespace kc::OrvantaPath
