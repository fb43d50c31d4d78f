// Cut, paste and the drop that moves items between folders.
#include "AppLog.h"
#include "BusyCursor.h"
#include "CloudFileWinController.h"
#include "CloudPaths.h"
#include "FileListModel.h"
#include "FileOperationAlerts.h"
#include "Storage.h"
#include "ThumbnailFileManager.h"

namespace kc {
namespace {

// Moves each path into the folder in order, skipping those already in it; the first failure is
// logged and alerted and ends the loop. A folder would be moved into itself or below itself when
// the destination lies in it: the cloud is not asked, the move fails as a whole.
void movePaths(const QStringList& paths, const QString& dstFolderPath) {
  for (const QString& path : paths) {
    if (isCloudPathSameOrBelow(dstFolderPath, path)) {
      KC_LOG("", "Failed:Storage::move:dstCloudParentPath:[%s into itself]", qUtf8Printable(path));
      showFailureAlert(QStringLiteral("moveFailMessage"), {cloudPathLastComponent(path)});
      return;
    }
  }
  const BusyCursor busy;
  const std::shared_ptr<Storage> storage = Storage::storage();
  for (const QString& path : paths) {
    if (path == cloudPathJoining(dstFolderPath, cloudPathLastComponent(path))) continue;
    storage->move(path, dstFolderPath);
    if (const std::optional<Error> error = storage->error()) {
      KC_LOG("", "Failed:Storage::move:dstCloudParentPath:[%s]", qUtf8Printable(error->description));
      const QString name = cloudPathLastComponent(path);
      showNameTakenOrFailureAlert(QStringLiteral("move"), *error, name, name);
      return;
    }
    ThumbnailFileManager::sharedInstance().delList(path + Storage::kThumbnailSuffix, true);
  }
}

}  // namespace

void CloudFileWinController::cut() {
  cutFileItems_ = selectedFileItems();
  validateMenuItems();
}

void CloudFileWinController::paste() {
  if (!onlineGuard()) return;
  if (parentFileItem_) {
    QStringList paths;
    for (const FileItem::Ptr& item : std::as_const(cutFileItems_)) paths.append(item->path());
    movePaths(paths, parentFileItem_->path());
  }
  cutFileItems_.clear();
  reloadMenuAction();
}

void CloudFileWinController::move(const DropRequest& request) {
  if (request.destFileItem) movePaths(request.dropFilePathList, request.destFileItem->path());
  // The source window reloads too: its folder lost the items.
  const std::shared_ptr<CloudFileWinController> source = request.source.lock();
  reloadMenuAction();
  if (source && source.get() != this) source->reloadMenuAction();
}

}  // namespace kc
