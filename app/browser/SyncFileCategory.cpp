#include "SyncFileCategory.h"

#include <QDir>
#include <QVariantMap>

#include "SyncScan.h"

namespace kc {
namespace {

struct SyncCategory {
  const char* cloudPath;
  const char* settingId;
  const char* defaultsKey;  // null: no switch of its own
  const char* categoryId;
  bool needsCheckedUserFolder;
};

constexpr SyncCategory kCategories[] = {
    {"/Sync", "sync", nullptr, "1", false},
    {"/Desktop", "desktop", "syncDesktop", "9", false},
    {"/Documents", "document", "syncDocuments", "2", false},
    {"/Photos", "photo", "syncPhotos", "3", false},
    {"/CameraUpload", "file_camera_sync", nullptr, "4", false},
    {"/Music", "music", "syncMusic", "5", false},
    {"/Movies", "animation", "syncMovies", "6", false},
    {"/UserFolder", "folder", nullptr, "8", true},
};

bool isAtOrBelow(const QString& path, const QString& root) {
  return path == root || path.startsWith(root + u'/');
}

// A checked user folder whose cloud folder holds the path.
bool inCheckedUserFolder(const QString& cloudPath, const UserDefaults& defaults) {
  for (const QVariant& item : defaults.arrayForKey("userPathInfoList")) {
    const QVariantMap folder = item.toMap();
    if (folder.value("check").toLongLong() != 1) continue;
    const QString name = QDir::cleanPath(folder.value("path").toString())
                             .section(u'/', -1)
                             .normalized(QString::NormalizationForm_C);
    if (!name.isEmpty() && isAtOrBelow(cloudPath, "/UserFolder/" + name)) return true;
  }
  return false;
}

}  // namespace

bool isSyncFilePath(const QString& cloudPath, const BaseSettingMap& settings, const UserDefaults& defaults,
                    const QMap<QString, QStringList>& categoryExtensions) {
  for (const SyncCategory& category : kCategories) {
    if (!isAtOrBelow(cloudPath, category.cloudPath)) continue;
    if (settings.value(category.settingId) == QLatin1String("disable")) return false;
    if (category.defaultsKey && !defaults.boolForKey(category.defaultsKey)) return false;
    if (category.needsCheckedUserFolder && !inCheckedUserFolder(cloudPath, defaults)) return false;
    const auto extensions = categoryExtensions.constFind(category.categoryId);
    if (extensions == categoryExtensions.cend()) return false;
    return keepsFile(*extensions, cloudPath.section(u'/', -1));
  }
  return false;
}

}  // namespace kc
