#include "UserFolderRules.h"

#include <QDir>

#include "SyncRootTable.h"

namespace kc {
namespace {

QStringList components(const QString& listedPath) { return listedPath.split(u'/', Qt::SkipEmptyParts); }

bool startsWith(const QStringList& path, const QStringList& prefix) {
  return path.size() >= prefix.size() && path.mid(0, prefix.size()) == prefix;
}

}  // namespace

QString userFolderListedPath(const QString& path) {
  return QDir::cleanPath(path).normalized(QString::NormalizationForm_C);
}

std::optional<QString> userFolderRefusal(const QString& path, const QStringList& listedPaths) {
  const QStringList chosen = components(userFolderListedPath(path));
  if (chosen.isEmpty()) return QStringLiteral("userFolderRootErrorMessage");
  for (const QString& listedPath : listedPaths) {
    const QStringList listed = components(userFolderListedPath(listedPath));
    if (listed.isEmpty()) continue;  // no folder: nothing to overlap
    if (chosen == listed) return QStringLiteral("userFolderDuplicateErrorMessage");
    if (startsWith(chosen, listed) || startsWith(listed, chosen))
      return QStringLiteral("userFolderParentErrorMessage");
    if (userFolderCloudName(path) == userFolderCloudName(listedPath))
      return QStringLiteral("userFolderDuplicateNameErrorMessage");
  }
  return std::nullopt;
}

}  // namespace kc
