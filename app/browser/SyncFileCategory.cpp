/*
 * Answers by elimination: the fixed roots are tried first, then the user folders, and the first
 * failed condition ends with false. Only a path that passes its root's switches reaches the
 * extension check.
 */
#include "SyncFileCategory.h"

#include <QVariantMap>

#include "CloudPaths.h"
#include "SyncRootTable.h"
#include "SyncScan.h"

namespace kc {
namespace {

// A checked user folder whose cloud folder holds the path.
bool inCheckedUserFolder(const QString& cloudPath, const UserDefaults& defaults) {
  for (const QVariant& item : defaults.arrayForKey("userPathInfoList")) {
    const QVariantMap folder = item.toMap();
    // A missing or non-numeric "check" converts to 0, so that entry is skipped.
    if (folder.value("check").toLongLong() != 1) continue;
    const QString name = userFolderCloudName(folder.value("path").toString());
    // With the name "Work", "/UserFolder/Work/a.txt" matches but "/UserFolder/Workshop/a.txt" does
    // not.
    if (!name.isEmpty() && isCloudPathSameOrBelow(cloudPath, cloudPathJoining(kUserFolderCloudRoot, name)))
      return true;
  }
  return false;
}

}  // namespace

bool isSyncFilePath(const QString& cloudPath, const BaseSettingMap& settings, const UserDefaults& defaults,
                    const QMap<QString, QStringList>& categoryExtensions) {
  for (const FixedSyncRoot& root : kFixedSyncRoots) {
    if (!isCloudPathSameOrBelow(cloudPath, root.cloudPath)) continue;
    // Once a root holds the path, a refusal is final and later roots are not tried.
    if (settings.value(root.settingId) == QLatin1String("disable")) return false;
    if (root.defaultsKey && !defaults.boolForKey(root.defaultsKey)) return false;
    return keepsFile(root.extensions(categoryExtensions), cloudPathLastComponent(cloudPath));
  }
  if (!isCloudPathSameOrBelow(cloudPath, kUserFolderCloudRoot)) return false;
  if (settings.value(kUserFolderSettingId) == QLatin1String("disable")) return false;
  if (!inCheckedUserFolder(cloudPath, defaults)) return false;
  return keepsFile(categoryExtensions.value(kUserFolderCategoryId), cloudPathLastComponent(cloudPath));
}

}  // namespace kc
