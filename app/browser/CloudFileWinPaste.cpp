// Cut, paste and the drop that moves items between folders.
#include "AppLog.h"
#include "BusyCursor.h"
#include "CachedThumbnails.h"
#include "CloudFileWinController.h"
#include "CloudPaths.h"
#include "FileListModel.h"
#include "FileOperationAlerts.h"
#include "Storage.h"

namespace kc {
namespace {

// Moves each path into the folder in order, skipping those already in it, until the first
// failure, whose alert it returns. A folder that would go into itself or below itself fails there
// without asking the cloud.
std::optional<AlertRequest> movePathsUntilFailure(const QStringList& paths, const QString& dstFolderPath) {
  const BusyCursor busy;
  const std::shared_ptr<Storage> storage = Storage::storage();
  for (const QString& path : paths) {
    if (isCloudPathDirectlyIn(path, dstFolderPath)) continue;
    const QString name = cloudPathLastComponent(path);
    if (isCloudPathSameOrBelow(dstFolderPath, path)) {
      KC_LOG("", "Failed:Storage::move:dstCloudParentPath:[%s into itself]", qUtf8Printable(path));
      return failureAlert(QStringLiteral("moveFailMessage"), {name});
    }
    storage->move(path, dstFolderPath);
    if (const std::optional<Error> error = storage->error()) {
      KC_LOG("", "Failed:Storage::move:dstCloudParentPath:[%s]", qUtf8Printable(error->description));
      return nameTakenOrFailureAlert(QStringLiteral("move"), *error, name, name);
    }
    dropCachedThumbnail(path);
  }
  return std::nullopt;
}

// The moves, then the failure's alert once the busy cursor is gone.
void movePaths(const QStringList& paths, const QString& dstFolderPath) {
  showAlert(movePathsUntilFailure(paths, dstFolderPath));
}

}  // namespace

void CloudFileWinController::cut() {
  cutFileItems_ = selectedFileItems();
  validateMenuItems();
}

void CloudFileWinController::paste() {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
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
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  if (request.destFileItem) movePaths(request.dropFilePathList, request.destFileItem->path());
  reloadWithDropSource(request);
}

void CloudFileWinController::reloadWithDropSource(const DropRequest& request) {
  const std::shared_ptr<CloudFileWinController> source = request.source.lock();
  reloadMenuAction();
  if (source && source.get() != this) source->reloadMenuAction();
}

}  // namespace kc
