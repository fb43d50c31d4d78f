/*
 * Maps local folders to cloud folders and back, from the fixed table and the checked entries of
 * "userPathInfoList". Building a run's roots walks the table and then the user folders; the
 * reverse lookup walks the same order but stops at the root that contains the path. Both take a
 * fixed root's folder from fixedRootLocalFolder, so a folder the desktop turned off vanishes from
 * both directions at once. The state keys are read off SyncRoot objects, so that they are spelled
 * like a run's own.
 */
#include "SyncRoots.h"

#include <QDir>

#include "AppLog.h"
#include "Paths.h"
#include "SyncRootTable.h"

namespace kc {

// The desktop turns a user folder off by pointing it at the home folder itself (never a folder to
// sync whole).
std::optional<QString> fixedRootLocalFolder(const FixedSyncRoot& fixed) {
  const QString folder = Paths::userFolder(fixed.folder);
  // Both sides are cleaned first, so a folder given as the home path with a trailing "/" still
  // counts as the home folder.
  if (folder.isEmpty() || QDir::cleanPath(folder) == QDir::cleanPath(Paths::homeDirectory()))
    return std::nullopt;
  return folder;
}

namespace {

bool enabled(const BaseSettingMap& settings, const QString& id) {
  return settings.value(id) != QLatin1String("disable");
}

// The path below a root, "" for the root itself; nothing when the path is not in it.
std::optional<QString> below(const QString& cloudPath, const QString& root) {
  if (cloudPath == root) return QString();
  // The added "/" limits the match to whole components: "/Syncthing/a.txt" is not below "/Sync".
  if (!cloudPath.startsWith(root + "/")) return std::nullopt;
  // The leading "/" stays on the result: "/Sync/a/b.txt" gives "/a/b.txt". The section indexes in
  // localSpelling count on it.
  return cloudPath.mid(root.size());
}

// Empty parts are skipped, so "//a/" adds just "/a". One "." or ".." refuses the whole path; it is
// not resolved.
std::optional<QString> appendComponents(QString path, const QString& rest) {
  for (const QString& component : rest.split('/', Qt::SkipEmptyParts)) {
    if (component == QLatin1String(".") || component == QLatin1String("..")) return std::nullopt;
    path += "/" + component;
  }
  return path;
}

// The local path as the cloud and the preferences write it.
std::optional<QString> localSpelling(const UserDefaults& defaults, const QString& cloudPath) {
  for (const FixedSyncRoot& fixed : kFixedSyncRoots) {
    const std::optional<QString> rest = below(cloudPath, fixed.cloudPath);
    if (!rest) continue;
    // The path belongs to this root alone, so a switch that is off ends the search with no result.
    if (fixed.defaultsKey && !defaults.boolForKey(fixed.defaultsKey)) return std::nullopt;
    const std::optional<QString> folder = fixedRootLocalFolder(fixed);
    if (!folder) return std::nullopt;
    return appendComponents(*folder, *rest);
  }
  const std::optional<QString> rest = below(cloudPath, kUserFolderCloudRoot);
  if (!rest) return std::nullopt;
  // For "/Work/docs/a.txt" section 0 is the empty text before the first "/", section 1 is "Work",
  // and the sections from 2 on are "docs/a.txt".
  const QString name = rest->section('/', 1, 1);
  const QString subPath = rest->section('/', 2);
  if (name.isEmpty()) return std::nullopt;
  for (const QVariant& item : defaults.arrayForKey("userPathInfoList")) {
    const QVariantMap folder = item.toMap();
    if (folder.value("check").toLongLong() != 1) continue;
    const QString path = QDir::cleanPath(folder.value("path").toString());
    // Both names are compared in composed form, so a folder spelled decomposed in the preferences
    // still matches. With two checked folders of one name, the earlier entry wins.
    if (userFolderCloudName(path) == name.normalized(QString::NormalizationForm_C))
      return appendComponents(path, subPath);
  }
  return std::nullopt;
}

SyncRoot userFolderRoot(const QString& folderPath, const QMap<QString, QStringList>& categoryExtensions) {
  const QString path = QDir::cleanPath(folderPath);
  // Without a list for the category the root gets an empty one, which keeps no file.
  return SyncRoot(path, QString(kUserFolderCloudRoot) + "/" + userFolderCloudName(path),
                  categoryExtensions.value(kUserFolderCategoryId));
}

}  // namespace

std::optional<QString> localPathForCloudPath(const UserDefaults& defaults, const QString& cloudPath) {
  std::optional<QString> path = localSpelling(defaults, cloudPath);
  if (path) *path = Paths::resolveNormalizationForm(*path);
  return path;
}

QStringList fixedRootStateKeys(const QString& defaultsKey) {
  for (const FixedSyncRoot& fixed : kFixedSyncRoots) {
    if (!fixed.defaultsKey || defaultsKey != QLatin1String(fixed.defaultsKey)) continue;
    QStringList keys{fixed.cloudPath};
    // The folder passes through SyncRoot because its constructor normalises the local path; the
    // raw folder could differ from the recorded key in its spelling.
    if (const std::optional<QString> folder = fixedRootLocalFolder(fixed))
      keys.append(SyncRoot(*folder, fixed.cloudPath, {}).localPath);
    return keys;
  }
  return {};
}

QStringList userFolderStateKeys(const QString& folderPath) {
  // The extensions play no part in the keys, so an empty map will do.
  const SyncRoot root = userFolderRoot(folderPath, {});
  return {root.cloudPath, root.localPath};
}

QList<SyncRoot> buildSyncRoots(const BaseSettingMap& settings, const UserDefaults& defaults,
                               const QMap<QString, QStringList>& categoryExtensions) {
  QList<SyncRoot> roots;
  for (const FixedSyncRoot& fixed : kFixedSyncRoots) {
    if (!enabled(settings, fixed.settingId)) continue;
    if (fixed.defaultsKey && !defaults.boolForKey(fixed.defaultsKey)) continue;
    const std::optional<QString> folder = fixedRootLocalFolder(fixed);
    if (!folder) continue;
    roots.append(SyncRoot(*folder, fixed.cloudPath, fixed.extensions(categoryExtensions)));
    KC_LOG("", "%s", fixed.logLine);
  }
  // This setting governs the user folders only; the fixed roots gathered so far are still
  // returned.
  if (!enabled(settings, kUserFolderSettingId)) return roots;
  KC_LOG("", "[sync user folder]");
  for (const QVariant& item : defaults.arrayForKey("userPathInfoList")) {
    const QVariantMap folder = item.toMap();
    if (folder.value("check").toLongLong() != 1) continue;
    roots.append(userFolderRoot(folder.value("path").toString(), categoryExtensions));
  }
  return roots;
}

}  // namespace kc
