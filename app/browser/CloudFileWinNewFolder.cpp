// New folder and reload: the commands that change the shown folder in the cloud or list it anew.
#include "Alerts.h"
#include "Bundle.h"
#include "CategoryModel.h"
#include "CloudFileWinController.h"

namespace kc {

void CloudFileWinController::newFolderMenuAction() {
  const FileItem::Ptr folder = parentFileItem();
  // A trash entry's path is its former path, and a search's path names no folder.
  if (!folder || folder->isTrash() || folder->isSearch()) return;
  if (!onlineGuard()) return;
  const QString baseName = Bundle::mainBundle().localizedString(QStringLiteral("newFolderName"));
  fileCommands_.run(
      {},
      [path = folder->path(), baseName](CloudFileCommands& cloud) -> std::optional<FileCommandFailure> {
        if (std::optional<Error> error = cloud.makeNewFolder(path, baseName))
          return FileCommandFailure{path, error};
        return std::nullopt;
      },
      [this, keepAlive = weak_from_this().lock()](const std::optional<FileCommandFailure>& failure) {
        if (failure) Alerts::show("errorDialogTitle", "mkNewFolderFailMessage", "ok");
        reloadMenuAction();
      });
}

void CloudFileWinController::reloadMenuAction() {
  if (!onlineGuard()) return;
  for (const FileItem::Ptr& root : rootFileItems()) root->needUpdate();
  navigation_->categoryModel().reload();
  updateStorageInfo();
  if (!parentFileItem()) return;
  parentFileItem()->needUpdate();
  listShownChildren();
}

}  // namespace kc
