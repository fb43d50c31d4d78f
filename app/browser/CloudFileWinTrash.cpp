// Delete, the drop onto the trash, and the trash's commands: restore, shred and shred all.
#include <QItemSelectionModel>

#include "AppLog.h"
#include "BusyCursor.h"
#include "CachedThumbnails.h"
#include "CloudFileWinController.h"
#include "CloudPaths.h"
#include "FileOperationAlerts.h"
#include "Storage.h"

namespace kc {
namespace {

bool confirmed(const QString& messageKey) {
  return Alerts::show("confirmDialogTitle", messageKey, "ok", "cancel") == Alerts::kDefaultButton;
}

}  // namespace

void CloudFileWinController::deselectAllRows() {
  const WindowSelectionChange own(*this);
  fileSelection_->clearSelection();
}

void CloudFileWinController::remove(const DropRequest& request) {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  const QString target = request.destFileItem ? request.destFileItem->path() : QString();
  std::optional<AlertRequest> failure;
  {
    const BusyCursor busy;
    const std::shared_ptr<Storage> storage = Storage::storage();
    for (const QString& path : request.dropFilePathList) {
      if (isCloudPathDirectlyIn(path, target)) continue;
      storage->remove(path, false);
      if (const std::optional<Error> error = storage->error()) {
        KC_LOG("M-00101", "Failed:Storage::remove:[%s]", qUtf8Printable(error->description));
        failure = failureAlert("removeFileFailMessage", {path});
        break;
      }
      dropCachedThumbnail(path);
    }
  }
  showAlert(failure);
  deselectAllRows();
  reloadWithDropSource(request);
}

void CloudFileWinController::deleteMenuAction() {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  if (!onlineGuard()) return;
  requestNameEdit(-1);
  iconViewNameTextFieldCancel();
  const QList<FileItem::Ptr> items = selectedFileItems();
  std::optional<AlertRequest> failure;
  {
    const BusyCursor busy;
    const std::shared_ptr<Storage> storage = Storage::storage();
    if (!storage->isGetTrashList()) {
      // Nothing would say where the items went: the delete is refused aloud.
      KC_LOG("M-00101", "Failed:Storage::isGetTrashList");
      if (!items.isEmpty()) failure = failureAlert("removeFileFailMessage", {items.first()->path()});
    } else {
      for (const FileItem::Ptr& item : items) {
        storage->remove(item->path(), false);
        if (const std::optional<Error> error = storage->error()) {
          KC_LOG("M-00101", "Failed:Storage::remove:[%s]", qUtf8Printable(error->description));
          failure = failureAlert("removeFileFailMessage", {item->path()});
          break;
        }
        dropCachedThumbnail(item->path());
      }
    }
  }
  showAlert(failure);
  deselectAllRows();
  reloadMenuAction();
}

void CloudFileWinController::restoreMenuAction() {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  if (!onlineGuard()) return;
  std::optional<AlertRequest> failure;
  {
    const BusyCursor busy;
    const std::shared_ptr<Storage> storage = Storage::storage();
    for (const FileItem::Ptr& item : selectedFileItems()) {
      storage->restore(item->path(), item->fileNumber());
      if (const std::optional<Error> error = storage->error()) {
        KC_LOG("M-00104", "Failed:Storage::restore:fileNumber:[%s]", qUtf8Printable(error->description));
        failure = nameTakenOrFailureAlert(QStringLiteral("restore"), *error,
                                          cloudPathLastComponent(item->path()), item->path());
        break;
      }
    }
  }
  showAlert(failure);
  deselectAllRows();
  reloadMenuAction();
}

void CloudFileWinController::shredMenuAction() {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  if (!confirmed("shredConfirmMessage")) return;
  if (!onlineGuard()) return;
  std::optional<AlertRequest> failure;
  {
    const BusyCursor busy;
    const std::shared_ptr<Storage> storage = Storage::storage();
    for (const FileItem::Ptr& item : selectedFileItems()) {
      storage->shred(item->path(), item->fileNumber());
      if (const std::optional<Error> error = storage->error()) {
        KC_LOG("M-00105", "Failed:Storage::shred:fileNumber:[%s]", qUtf8Printable(error->description));
        failure = failureAlert("shredFailMessage", {item->path()});
        break;
      }
    }
  }
  showAlert(failure);
  deselectAllRows();
  updateStorageInfo();
  refreshShownFolder();
}

void CloudFileWinController::shredAllMenuAction() {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  if (!onlineGuard()) return;
  if (!confirmed("shredAllConfirmMessage")) return;
  std::optional<AlertRequest> failure;
  {
    const BusyCursor busy;
    const std::shared_ptr<Storage> storage = Storage::storage();
    storage->shredAll();
    if (const std::optional<Error> error = storage->error()) {
      KC_LOG("M-00109", "Failed:Storage::shredAll[%s]", qUtf8Printable(error->description));
      failure = failureAlert("shredAllFailMessage");
    }
  }
  showAlert(failure);
  updateStorageInfo();
  refreshShownFolder();
}

}  // namespace kc
