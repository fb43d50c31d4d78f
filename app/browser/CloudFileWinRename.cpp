// Rename: starting the edit, and the rename when the list view's cell or the icon view's field
// ends it. The cloud call runs on the pool (FileCommandRunner).
#include "AppLog.h"
#include "CloudFileWinController.h"
#include "CloudPaths.h"
#include "Dispatch.h"
#include "FileListModel.h"
#include "FileOperationAlerts.h"
#include "ThumbnailFileManager.h"
#include "Validator.h"

namespace kc {
namespace {

// Refusals of the name rules are told once the editing call has returned.
void postFailure(const QString& messageKey) {
  Dispatch::mainAsync([messageKey] { showFailureAlert(messageKey); });
}

}  // namespace

void CloudFileWinController::requestNameEdit(int row) {
  display_.nameEditRow = row;
  ++display_.nameEditRequestCount;
  notifyView();
}

void CloudFileWinController::renameMenuAction() {
  // Names are not edited in the trash nor in search results (the menu rules disable the command).
  if (!display_.nameColumnEditable) return;
  if (!onlineGuard()) return;
  const QList<FileItem::Ptr> selected = selectedFileItems();
  if (selected.isEmpty()) return;
  if (isIconView_) {
    // The icon view places the field over the item's icon.
    iconViewNameTextField_ = {.text = selected.first()->name(), .shown = true, .enabled = true};
    iconViewNameItem_ = selected.first();
    notifyView();
    return;
  }
  requestNameEdit(fileListModel_->rowOf(selected.first()));
}

void CloudFileWinController::tableViewSetObjectValue(const QString& name, int row) {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  const FileItem::Ptr item = fileListModel_->fileItem(row);
  // An unchanged name would only meet itself at the destination.
  if (!item || name == item->name()) return;
  renameFileItem(item, name);
}

void CloudFileWinController::setIconViewNameText(const QString& text) { iconViewNameTextField_.text = text; }

void CloudFileWinController::iconViewNameTextFieldAction() {
  // A field that ended already (hidden by the reset) may still report its end.
  if (!iconViewNameTextField_.shown) return;
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  const QList<FileItem::Ptr> selected = selectedFileItems();
  const QString name = iconViewNameTextField_.text;
  if (!selected.isEmpty() && name != selected.first()->name()) renameFileItem(selected.first(), name);
  resetIconViewNameTextField();
}

void CloudFileWinController::resetIconViewNameTextField() {
  iconViewNameTextField_ = {};
  iconViewNameItem_.reset();
  notifyView();
}

void CloudFileWinController::renameFileItem(const FileItem::Ptr& item, const QString& newName) {
  if (Validator::validateFileName(newName) == -1) {
    postFailure("invalidFileNameMessage");
    return;
  }
  if (Validator::validateFilePath(cloudPathJoining(item->place(), newName)) == -1) {
    postFailure("overFilePathLengthMessage");
    return;
  }
  const QString path = item->path();
  fileCommands_.run(
      {path},
      [path, newName](CloudFileCommands& cloud) -> std::optional<FileCommandFailure> {
        if (std::optional<Error> error = cloud.rename(path, newName)) return FileCommandFailure{path, error};
        return std::nullopt;
      },
      [this, keepAlive = weak_from_this().lock(), item,
       newName](const std::optional<FileCommandFailure>& failure) {
        if (failure) {
          const QString oldName = cloudPathLastComponent(failure->path);
          showAlert(nameTakenOrFailureAlert(QStringLiteral("rename"), *failure->error, oldName, oldName));
        } else {
          ThumbnailFileManager::sharedInstance().delList(item->thumbnailPath(), true);
          item->setRenamed(newName);
        }
        reloadMenuAction();
      });
}

}  // namespace kc
