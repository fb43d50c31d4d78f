/*
 * Builds the sidebar's root folders by walking one fixed table, so the order of its rows is the
 * order of the result. Rows switched off in the base settings are skipped, and the others become
 * folder nodes named through the shared Properties.
 */
#include "RootFileItems.h"

#include "Properties.h"

namespace kc::RootFileItems {

namespace {

struct Root {
  const char* path;
  // A pointer to the Properties getter, so each row brings its own name lookup and the loop needs
  // no case per folder.
  std::optional<QString> (Properties::*displayName)() const;
  const char* switchedOffBy;  // the base setting whose "disable" leaves the root out; none: always
};

constexpr Root kRoots[] = {
    {"/Sync", &Properties::syncFolderDisplayName, "sync"},
    {"/Desktop", &Properties::desktopFolderDisplayName, nullptr},
    {"/Documents", &Properties::documentsFolderDisplayName, nullptr},
    {"/Photos", &Properties::photosFolderDisplayName, nullptr},
    {"/CameraUpload", &Properties::cameraUploadFolderDisplayName, "file_camera_sync"},
    {"/Music", &Properties::musicFolderDisplayName, nullptr},
    {"/Movies", &Properties::moviesFolderDisplayName, nullptr},
    {"/Quillbox", &Properties::quillboxFolderDisplayName, nullptr},
    {"/UserFolder", &Properties::userFolderDisplayName, "folder"},
    {"/Trash", &Properties::trashFolderDisplayName, nullptr},
};

}  // namespace

QList<FileItem::Ptr> make(const BaseSettingMap& baseSettings) {
  const Properties& properties = Properties::sharedInstance();
  QList<FileItem::Ptr> roots;
  for (const Root& root : kRoots) {
    // The null test comes first, so rows without a setting are kept without a lookup.
    if (root.switchedOffBy &&
        baseSettings.value(QLatin1String(root.switchedOffBy)) == QLatin1String("disable"))
      continue;
    const QString path = QLatin1String(root.path);
    // Dropping the leading slash gives the fallback name: "/Music" becomes "Music".
    const QString name = (properties.*root.displayName)().value_or(path.mid(1));
    roots.append(FileItem::make(path, name, true, nullptr));
  }
  return roots;
}

}  // namespace kc::RootFileItems
