#include "SyncRoots.h"

#include <QDir>

#include "AppLog.h"
#include "Paths.h"

namespace kc {

namespace {

struct FixedRoot {
  const char* settingId;
  const char* defaultsKey;  // null: no switch of its own
  Paths::UserFolder folder;
  const char* cloudPath;
  const char* categoryId;
  bool everyFileWithoutCategory;
  const char* logLine;
};

constexpr FixedRoot kFixedRoots[] = {
    {"sync", nullptr, Paths::UserFolder::Sync, "/Sync", "1", false, "[sync folder]"},
    {"desktop", "syncDesktop", Paths::UserFolder::Desktop, "/Desktop", "9", true, "[sync desktop folder"},
    {"document", "syncDocuments", Paths::UserFolder::Documents, "/Documents", "2", false,
     "[sync documents folder"},
    {"photo", "syncPhotos", Paths::UserFolder::Pictures, "/Photos", "3", false, "[sync photos folder]"},
    {"file_camera_sync", nullptr, Paths::UserFolder::CameraUpload, "/CameraUpload", "4", false,
     "[sync camera upload folder]"},
    {"music", "syncMusic", Paths::UserFolder::Music, "/Music", "5", false, "[sync music folder]"},
    {"animation", "syncMovies", Paths::UserFolder::Movies, "/Movies", "6", false, "[sync movies folder"},
};

// The root's local folder; nothing when the desktop has turned that user folder off, which it
// does by pointing it at the home folder itself (never a folder to sync whole).
std::optional<QString> localFolder(const FixedRoot& fixed) {
  const QString folder = Paths::userFolder(fixed.folder);
  if (folder.isEmpty() || QDir::cleanPath(folder) == QDir::cleanPath(Paths::homeDirectory()))
    return std::nullopt;
  return folder;
}

bool enabled(const BaseSettingMap& settings, const QString& id) {
  return settings.value(id) != QLatin1String("disable");
}

// The path below a root, "" for the root itself; nothing when the path is not in it.
std::optional<QString> below(const QString& cloudPath, const QString& root) {
  if (cloudPath == root) return QString();
  if (!cloudPath.startsWith(root + "/")) return std::nullopt;
  return cloudPath.mid(root.size());
}

// A user folder's name in the cloud, which keeps names in normal form C whatever their spelling
// on disk.
QString cloudName(const QString& folderPath) {
  return folderPath.section('/', -1).normalized(QString::NormalizationForm_C);
}

std::optional<QString> appendComponents(QString path, const QString& rest) {
  for (const QString& component : rest.split('/', Qt::SkipEmptyParts)) {
    if (component == QLatin1String(".") || component == QLatin1String("..")) return std::nullopt;
    path += "/" + component;
  }
  return path;
}

// The local path as the cloud and the preferences write it.
std::optional<QString> localSpelling(const UserDefaults& defaults, const QString& cloudPath) {
  for (const FixedRoot& fixed : kFixedRoots) {
    const std::optional<QString> rest = below(cloudPath, fixed.cloudPath);
    if (!rest) continue;
    if (fixed.defaultsKey && !defaults.boolForKey(fixed.defaultsKey)) return std::nullopt;
    const std::optional<QString> folder = localFolder(fixed);
    if (!folder) return std::nullopt;
    return appendComponents(*folder, *rest);
  }
  const std::optional<QString> rest = below(cloudPath, "/UserFolder");
  if (!rest) return std::nullopt;
  const QString name = rest->section('/', 1, 1);
  const QString subPath = rest->section('/', 2);
  if (name.isEmpty()) return std::nullopt;
  for (const QVariant& item : defaults.arrayForKey("userPathInfoList")) {
    const QVariantMap folder = item.toMap();
    if (folder.value("check").toLongLong() != 1) continue;
    const QString path = folder.value("path").toString();
    if (cloudName(path) == name.normalized(QString::NormalizationForm_C))
      return appendComponents(path, subPath);
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> localPathForCloudPath(const UserDefaults& defaults, const QString& cloudPath) {
  std::optional<QString> path = localSpelling(defaults, cloudPath);
  if (path) *path = Paths::resolveNormalizationForm(*path);
  return path;
}

QList<SyncRoot> buildSyncRoots(const BaseSettingMap& settings, const UserDefaults& defaults,
                               const QMap<QString, QStringList>& categoryExtensions) {
  QList<SyncRoot> roots;
  for (const FixedRoot& fixed : kFixedRoots) {
    if (!enabled(settings, fixed.settingId)) continue;
    if (fixed.defaultsKey && !defaults.boolForKey(fixed.defaultsKey)) continue;
    const std::optional<QString> folder = localFolder(fixed);
    if (!folder) continue;
    const QStringList own = fixed.everyFileWithoutCategory ? QStringList{"*"} : QStringList{};
    roots.append(SyncRoot(*folder, fixed.cloudPath, categoryExtensions.value(fixed.categoryId, own)));
    KC_LOG("", "%s", fixed.logLine);
  }
  if (!enabled(settings, "folder")) return roots;
  KC_LOG("", "[sync user folder]");
  for (const QVariant& item : defaults.arrayForKey("userPathInfoList")) {
    const QVariantMap folder = item.toMap();
    if (folder.value("check").toLongLong() != 1) continue;
    const QString path = folder.value("path").toString();
    roots.append(SyncRoot(path, "/UserFolder/" + cloudName(path), categoryExtensions.value("8")));
  }
  return roots;
}

}  // namespace kc
