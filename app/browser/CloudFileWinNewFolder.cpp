// New folder and reload: the commands that change the shown folder in the cloud or list it anew.
#include <QDateTime>
#include <mutex>

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "CategoryModel.h"
#include "CloudFileWinController.h"
#include "Dispatch.h"
#include "NewFolderName.h"
#include "Storage.h"

namespace kc {
namespace {

// Lists the folder and makes the new folder in it; false (logged) when either call failed.
// Blocks for the backend's calls. One at a time in the process: two commands in a row would
// otherwise both list before either made its folder, choose the same name, and the second mkdir
// of the folder the first one made succeeds, so one folder appears and nothing is said.
bool makeNewFolder(const QString& folderPath, const QString& baseName) {
  static std::mutex listAndMake;
  const std::lock_guard<std::mutex> oneAtATime(listAndMake);
  const std::shared_ptr<Storage> storage = Storage::storage();
  if (!storage) return false;
  const QList<CloudEntry> entries = storage->getList(folderPath);
  if (const std::optional<Error> error = storage->error()) {
    KC_LOG("", "Failed:Storage::getList:[%s]", qUtf8Printable(error->description));
    return false;
  }
  QStringList names;
  for (const CloudEntry& entry : entries) names.append(entry.name);
  storage->mkdir(folderPath + u'/' + newFolderName(names, baseName), QDateTime());
  if (const std::optional<Error> error = storage->error()) {
    KC_LOG("", "Failed:Storage::mkdir:[%s]", qUtf8Printable(error->description));
    return false;
  }
  return true;
}

}  // namespace

void CloudFileWinController::newFolderMenuAction() {
  const FileItem::Ptr folder = parentFileItem_;
  // A trash entry's path is its former path, and a search's path names no folder.
  if (!folder || folder->isTrash() || folder->isSearch()) return;
  if (!onlineGuard()) return;
  const QString baseName = Bundle::mainBundle().localizedString(QStringLiteral("newFolderName"));
  Dispatch::async([this, alive = std::weak_ptr<bool>(alive_), path = folder->path(), baseName] {
    const bool made = makeNewFolder(path, baseName);
    Dispatch::mainAsync([this, alive, made] {
      if (alive.expired()) return;
      if (!made) Alerts::show("errorDialogTitle", "mkNewFolderFailMessage", "ok");
      reloadMenuAction();
    });
  });
}

void CloudFileWinController::reloadMenuAction() {
  if (!onlineGuard()) return;
  for (const FileItem::Ptr& root : rootFileItems_) root->needUpdate();
  categoryModel_->reload();
  updateStorageInfo();
  if (!parentFileItem_) return;
  parentFileItem_->needUpdate();
  listShownChildren();
}

}  // namespace kc
