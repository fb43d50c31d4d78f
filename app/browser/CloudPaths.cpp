#include "CloudPaths.h"

namespace kc {

QString cloudPathJoining(const QString& folderPath, const QString& name) {
  return folderPath.endsWith(QLatin1Char('/')) ? folderPath + name : folderPath + QLatin1Char('/') + name;
}

QString cloudPathLastComponent(const QString& path) { return path.section(QLatin1Char('/'), -1); }

QString cloudPathParent(const QString& path) {
  const QString parent = path.section(QLatin1Char('/'), 0, -2);
  return parent.isEmpty() ? QStringLiteral("/") : parent;
}

bool isCloudPathSameOrBelow(const QString& path, const QString& ancestor) {
  if (ancestor.isEmpty()) return false;
  if (path == ancestor) return true;
  return path.startsWith(ancestor.endsWith(QLatin1Char('/')) ? ancestor : ancestor + QLatin1Char('/'));
}

}  // namespace kc
