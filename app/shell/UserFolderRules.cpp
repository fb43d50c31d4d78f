/*
 * Tests a candidate folder against the fixed roots and then the listed folders, returning the
 * first message key that applies. Both sides pass through userFolderListedPath() and are split
 * into components, so different spellings of one path compare equal.
 */
#include "UserFolderRules.h"

#include <QDir>

#include "SyncRootTable.h"

namespace kc {
namespace {

QStringList components(const QString& listedPath) { return listedPath.split(u'/', Qt::SkipEmptyParts); }

// Also true when both are equal, so overlap() must test for equality first.
bool startsWith(const QStringList& path, const QStringList& prefix) {
  return path.size() >= prefix.size() && path.mid(0, prefix.size()) == prefix;
}

}  // namespace

QString userFolderListedPath(const QString& path) {
  return QDir::cleanPath(path).normalized(QString::NormalizationForm_C);
}

std::optional<QString> userFolderRefusal(const QString& path, const QStringList& fixedFolders,
                                         const QStringList& switchedOffFolders,
                                         const QStringList& listedPaths) {
  const QStringList chosen = components(userFolderListedPath(path));
  if (chosen.isEmpty()) return QStringLiteral("userFolderRootErrorMessage");
  const auto overlap = [&chosen](const QString& otherPath) -> std::optional<QString> {
    const QStringList other = components(userFolderListedPath(otherPath));
    if (other.isEmpty()) return std::nullopt;  // no folder: nothing to overlap
    if (chosen == other) return QStringLiteral("userFolderDuplicateErrorMessage");
    if (startsWith(chosen, other) || startsWith(other, chosen))
      return QStringLiteral("userFolderParentErrorMessage");
    return std::nullopt;
  };
  for (const QString& fixed : fixedFolders) {
    // The switched-off lookup compares raw text, so those entries must be spelled as in
    // fixedFolders. A folder containing a switched-off root, such as "/home/u" for
    // "/home/u/Music", fails startsWith() and keeps the parent message.
    std::optional<QString> refusal = overlap(fixed);
    // The same folder or one inside it: not "already synchronised" while the root's switch is off.
    if (refusal && switchedOffFolders.contains(fixed) &&
        startsWith(chosen, components(userFolderListedPath(fixed))))
      return QStringLiteral("userFolderStandardFolderErrorMessage");
    if (refusal) return refusal;
  }
  for (const QString& listedPath : listedPaths) {
    if (std::optional<QString> refusal = overlap(listedPath)) return refusal;
    // Reached only when this entry does not overlap: "/Users/b/Foo" beside "/Users/a/Foo" shares
    // no path but would share the cloud name.
    if (userFolderCloudName(path) == userFolderCloudName(listedPath))
      return QStringLiteral("userFolderDuplicateNameErrorMessage");
  }
  return std::nullopt;
}

}  // namespace kc
