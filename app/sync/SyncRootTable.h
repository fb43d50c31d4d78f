// The one table of the sync's roots, read by the sync run (buildSyncRoots), by the inverse from a
// cloud path to its local path (localPathForCloudPath), by the browser's test of whether a
// cloud file is synced (isSyncFilePath) and by the preferences (the file sync page's check boxes
// and the default sync folder dialog), so that all of them agree.
//
// The fixed roots come in their fixed order; the user folders ("/UserFolder/<name>", base setting
// "folder", category "8", no switch and no list of their own) follow them. A root without a list
// from the account for its category uses its own: every file for Desktop, none for the others.
//
// Thread safety: constant data and pure functions; any thread.
#pragma once

#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "Paths.h"
#include "Properties.h"

namespace kc {

struct FixedSyncRoot {
  const char* settingId;
  const char* defaultsKey;  // null: no switch of its own
  Paths::UserFolder folder;
  const char* cloudPath;
  const char* categoryId;
  bool everyFileWithoutCategory;
  const char* logLine;
  int checkBoxTag;  // the file sync page's check box of the switch; -1 without a switch
  std::optional<QString> (Properties::*displayName)() const;

  // The category's extension list from the account, or the root's own without one.
  QStringList extensions(const QMap<QString, QStringList>& categoryExtensions) const {
    return categoryExtensions.value(categoryId, everyFileWithoutCategory ? QStringList{"*"} : QStringList{});
  }
};

inline constexpr FixedSyncRoot kFixedSyncRoots[] = {
    {"sync", nullptr, Paths::UserFolder::Sync, "/Sync", "1", false, "[sync folder]", -1,
     &Properties::syncFolderDisplayName},
    {"desktop", "syncDesktop", Paths::UserFolder::Desktop, "/Desktop", "9", true, "[sync desktop folder", 5,
     &Properties::desktopFolderDisplayName},
    {"document", "syncDocuments", Paths::UserFolder::Documents, "/Documents", "2", false,
     "[sync documents folder", 0, &Properties::documentsFolderDisplayName},
    {"photo", "syncPhotos", Paths::UserFolder::Pictures, "/Photos", "3", false, "[sync photos folder]", 1,
     &Properties::photosFolderDisplayName},
    {"file_camera_sync", nullptr, Paths::UserFolder::CameraUpload, "/CameraUpload", "4", false,
     "[sync camera upload folder]", -1, &Properties::cameraUploadFolderDisplayName},
    {"music", "syncMusic", Paths::UserFolder::Music, "/Music", "5", false, "[sync music folder]", 3,
     &Properties::musicFolderDisplayName},
    {"animation", "syncMovies", Paths::UserFolder::Movies, "/Movies", "6", false, "[sync movies folder", 4,
     &Properties::moviesFolderDisplayName},
};

inline constexpr char kUserFolderCloudRoot[] = "/UserFolder";
inline constexpr char kUserFolderSettingId[] = "folder";
inline constexpr char kUserFolderCategoryId[] = "8";

// A user folder's name in the cloud: the folder's last component (a trailing "/" aside), in normal
// form C as the cloud keeps every name whatever its spelling on disk.
inline QString userFolderCloudName(const QString& folderPath) {
  return QDir::cleanPath(folderPath).section(u'/', -1).normalized(QString::NormalizationForm_C);
}

}  // namespace kc
