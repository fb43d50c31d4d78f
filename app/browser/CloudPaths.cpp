/*
 * Works on slash-separated paths as plain strings, without collapsing doubled slashes or resolving
 * dots. Both comparisons drop one trailing slash from each side and then lean on
 * cloudPathJoining() for the separator.
 */
#include "CloudPaths.h"

namespace kc {
namespace {

// The path without one trailing slash, the root excepted.
QString withoutTrailingSlash(const QString& path) {
  return path.size() > 1 && path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}

}  // namespace

QString cloudPathJoining(const QString& folderPath, const QString& name) {
  return folderPath.endsWith(QLatin1Char('/')) ? folderPath + name : folderPath + QLatin1Char('/') + name;
}

QString cloudPathLastComponent(const QString& path) { return path.section(QLatin1Char('/'), -1); }

QString cloudPathParent(const QString& path) {
  // For "/a" the sections before the last are just the empty one, hence the root fallback.
  const QString parent = path.section(QLatin1Char('/'), 0, -2);
  return parent.isEmpty() ? QStringLiteral("/") : parent;
}

bool isCloudPathSameOrBelow(const QString& path, const QString& ancestor) {
  if (ancestor.isEmpty()) return false;
  const QString trimmedPath = withoutTrailingSlash(path);
  const QString trimmedAncestor = withoutTrailingSlash(ancestor);
  if (trimmedPath == trimmedAncestor) return true;
  // Joining with an empty name closes the ancestor with a slash: "/a" becomes "/a/", which "/a/b"
  // starts with and "/ab" does not.
  return trimmedPath.startsWith(cloudPathJoining(trimmedAncestor, QString()));
}

bool isCloudPathDirectlyIn(const QString& path, const QString& folder) {
  const QString trimmedPath = withoutTrailingSlash(path);
  // The root's last component is empty, so rebuilding it would give "/" again and make the root
  // its own child.
  return trimmedPath != QLatin1String("/") &&
         trimmedPath == cloudPathJoining(withoutTrailingSlash(folder), cloudPathLastComponent(trimmedPath));
}

}  // namespace kc
