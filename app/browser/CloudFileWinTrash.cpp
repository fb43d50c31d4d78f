// Delete, the drop onto the trash, and the trash's commands: restore, shred and shred all.
#include <QItemSelectionModel>

#include "AppLog.h"
#include "BusyCursor.h"
#include "CloudFileWinController.h"
#include "CloudPaths.h"
#include "FileOperationAlerts.h"
#include "Storage.h"
#include "ThumbnailFileManager.h"

namespace kc {
namespace {

bool confirmed(const QString& messageKey) {
  return Alerts::show("confirmDialogTitle", messageKey, "ok", "cancel") == Alerts::kDefaultButton;
}

void dropCachedThumbnail(const QString& path) {
  ThumbnailFileManager::sharedInstance().delList(path + Storage::kThumbnailSuffix, true);
}

}  // namespace

void CloudFileWinController::deselectAllRows() { fileSelection_->clearSelection(); }

void CloudFileWinController::remove(const DropRequest& request) {
  const QString target = request.destFileItem ? request.destFileItem->path() : QString();
  {
    const BusyCursor busy;
    const std::shared_ptr<Storage> storage = Storage::storage();
    for (const QString& path : request.dropFilePathList) {
      if (path == cloudPathJoining(target, cloudPathLastComponent(path))) continue;
      storage->remove(path, false);
      if (const std::optional<Error> error = storage->error()) {
        KC_LOG("M-00101", "Failed:Storage::remove:[%s]", qUtf8Printable(error->description));
        showFailureAlert("removeFileFailMessage", {path});
        break;
      }
    }
  }
  deselectAllRows();
  const std::shared_ptr<CloudFileWinController> source = request.source.lock();
  reloadMenuAction();
  if (source && source.get() != this) source->reloadMenuAction();
}

void CloudFileWinController::deleteMenuAction() {
  if (!onlineGuard()) return;
  requestNameEdit(-1);
  const QList<FileItem::Ptr> items = selectedFileItems();
  {
    const BusyCursor busy;
    const std::shared_ptr<Storage> storage = Storage::storage();
    if (!storage->isGetTrashList()) {
      // Nothing would say where the items went: the delete is refused aloud.
      KC_LOG("M-00101", "Failed:Storage::isGetTrashList");
      if (!items.isEmpty()) showFailureAlert("removeFileFailMessage", {items.first()->path()});
    } else {
      for (const FileItem::Ptr& item : items) {
        storage->remove(item->path(), false);
        if (const std::optional<Error> error = storage->error()) {
          KC_LOG("M-00101", "Failed:Storage::remove:[%s]", qUtf8Printable(error->description));
          showFailureAlert("removeFileFailMessage", {item->path()});
          break;
        }
        dropCachedThumbnail(item->path());
      }
    }
  }
  deselectAllRows();
  reloadMenuAction();
}

void CloudFileWinController::restoreMenuAction() {
  if (!onlineGuard()) return;
  {
    const BusyCursor busy;
    const std::shared_ptr<Storage> storage = Storage::storage();
    for (const FileItem::Ptr& item : selectedFileItems()) {
      storage->restore(item->path(), item->fileNumber());
      if (const std::optional<Error> error = storage->error()) {
        KC_LOG("M-00104", "Failed:Storage::restore:fileNumber:[%s]", qUtf8Printable(error->description));
        showNameTakenOrFailureAlert(QStringLiteral("restore"), *error, cloudPathLastComponent(item->path()),
                                    item->path());
        break;
      }
    }
  }
  deselectAllRows();
  reloadMenuAction();
}

void CloudFileWinController::shredMenuAction() {
  if (!confirmed("shredConfirmMessage")) return;
  if (!onlineGuard()) return;
  {
    const BusyCursor busy;
    const std::shared_ptr<Storage> storage = Storage::storage();
    for (const FileItem::Ptr& item : selectedFileItems()) {
      storage->shred(item->path(), item->fileNumber());
      if (const std::optional<Error> error = storage->error()) {
        KC_LOG("M-00105", "Failed:Storage::shred:fileNumber:[%s]", qUtf8Printable(error->description));
        showFailureAlert("shredFailMessage", {item->path()});
        break;
      }
    }
  }
  deselectAllRows();
  updateStorageInfo();
  refreshShownFolder();
}

void CloudFileWinController::shredAllMenuAction() {
  if (!onlineGuard()) return;
  if (!confirmed("shredAllConfirmMessage")) return;
  {
    const BusyCursor busy;
    const std::shared_ptr<Storage> storage = Storage::storage();
    storage->shredAll();
    if (const std::optional<Error> error = storage->error()) {
      KC_LOG("M-00109", "Failed:Storage::shredAll[%s]", qUtf8Printable(error->description));
      showFailureAlert("shredAllFailMessage");
    }
  }
  updateStorageInfo();
  refreshShownFolder();
}

}  // namespace kc
