#include "SyncRoots.h"

#include "AppLog.h"

namespace kc {

namespace {

struct FixedRoot {
  const char* settingId;
  const char* defaultsKey;  // null: no switch of its own
  const char* localName;
  const char* cloudPath;
  const char* categoryId;
  bool everyFileWithoutCategory;
  const char* logLine;
};

constexpr FixedRoot kFixedRoots[] = {
    {"sync", nullptr, "Sync", "/Sync", "1", false, "[sync folder]"},
    {"desktop", "syncDesktop", "Desktop", "/Desktop", "9", true, "[sync desktop folder"},
    {"document", "syncDocuments", "Documents", "/Documents", "2", false, "[sync documents folder"},
    {"photo", "syncPhotos", "Pictures", "/Photos", "3", false, "[sync photos folder]"},
    {"file_camera_sync", nullptr, "CameraUpload", "/CameraUpload", "4", false, "[sync camera upload folder]"},
    {"music", "syncMusic", "Music", "/Music", "5", false, "[sync music folder]"},
    {"animation", "syncMovies", "Movies", "/Movies", "6", false, "[sync movies folder"},
};

bool enabled(const BaseSettingMap& settings, const QString& id) {
  return settings.value(id) != QLatin1String("disable");
}

// The path below a root, "" for the root itself; nothing when the path is not in it.
std::optional<QString> below(const QString& cloudPath, const QString& root) {
  if (cloudPath == root) return QString();
  if (!cloudPath.startsWith(root + "/")) return std::nullopt;
  return cloudPath.mid(root.size());
}

std::optional<QString> appendComponents(QString path, const QString& rest) {
  for (const QString& component : rest.split('/', Qt::SkipEmptyParts)) {
    if (component == QLatin1String(".") || component == QLatin1String("..")) return std::nullopt;
    path += "/" + component;
  }
  return path;
}

}  // namespace

std::optional<QString> localPathForCloudPath(const QString& homePath, const UserDefaults& defaults,
                                             const QString& cloudPath) {
  for (const FixedRoot& fixed : kFixedRoots) {
    const std::optional<QString> rest = below(cloudPath, fixed.cloudPath);
    if (!rest) continue;
    if (fixed.defaultsKey && !defaults.boolForKey(fixed.defaultsKey)) return std::nullopt;
    return appendComponents(homePath + "/" + fixed.localName, *rest);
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
    if (path.section('/', -1) == name) return appendComponents(path, subPath);
  }
  return std::nullopt;
}

QList<SyncRoot> buildSyncRoots(const QString& homePath, const BaseSettingMap& settings,
                               const UserDefaults& defaults,
                               const QMap<QString, QStringList>& categoryExtensions) {
  QList<SyncRoot> roots;
  for (const FixedRoot& fixed : kFixedRoots) {
    if (!enabled(settings, fixed.settingId)) continue;
    if (fixed.defaultsKey && !defaults.boolForKey(fixed.defaultsKey)) continue;
    const QStringList own = fixed.everyFileWithoutCategory ? QStringList{"*"} : QStringList{};
    roots.append(SyncRoot(homePath + "/" + fixed.localName, fixed.cloudPath,
                          categoryExtensions.value(fixed.categoryId, own)));
    KC_LOG("", "%s", fixed.logLine);
  }
  if (!enabled(settings, "folder")) return roots;
  KC_LOG("", "[sync user folder]");
  for (const QVariant& item : defaults.arrayForKey("userPathInfoList")) {
    const QVariantMap folder = item.toMap();
    if (folder.value("check").toLongLong() != 1) continue;
    const QString path = folder.value("path").toString();
    roots.append(SyncRoot(path, "/UserFolder/" + path.section('/', -1), categoryExtensions.value("8")));
  }
  return roots;
}

}  // namespace kc
