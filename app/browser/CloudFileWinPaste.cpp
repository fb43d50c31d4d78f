// Cut, paste and the drop that moves items between folders. The moves run on the pool
// (FileCommandRunner); the window's refresh follows on the main thread.
#include "AppLog.h"
#include "CachedThumbnails.h"
#include "CloudFileWinController.h"
#include "CloudPaths.h"
#include "FileListModel.h"
#include "FileOperationAlerts.h"

namespace kc {
namespace {

// Moves each path into the folder in order, skipping those already in it, until the first
// failure. A folder that would go into itself or below itself fails there without asking the
// cloud.
std::optional<FileCommandFailure> movePathsUntilFailure(CloudFileCommands& cloud, const QStringList& paths,
                                                        const QString& dstFolderPath) {
  for (const QString& path : paths) {
    if (isCloudPathDirectlyIn(path, dstFolderPath)) continue;
    if (isCloudPathSameOrBelow(dstFolderPath, path)) {
      KC_LOG("", "Failed:Storage::move:dstCloudParentPath:[%s into itself]", qUtf8Printable(path));
      return FileCommandFailure{path, std::nullopt};
    }
    if (std::optional<Error> error = cloud.move(path, dstFolderPath)) return FileCommandFailure{path, error};
    dropCachedThumbnail(path);
  }
  return std::nullopt;
}

void showMoveFailure(const std::optional<FileCommandFailure>& failure) {
  if (!failure) return;
  const QString name = cloudPathLastComponent(failure->path);
  showAlert(failure->error ? nameTakenOrFailureAlert(QStringLiteral("move"), *failure->error, name, name)
                           : failureAlert(QStringLiteral("moveFailMessage"), {name}));
}

}  // namespace

void CloudFileWinController::cut() {
  cutFileItems_ = selectedFileItems();
  validateMenuItems();
}

void CloudFileWinController::paste() {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  if (!onlineGuard()) return;
  QStringList paths;
  for (const FileItem::Ptr& item : std::as_const(cutFileItems_)) paths.append(item->path());
  const QString destination = parentFileItem() ? parentFileItem()->path() : QString();
  if (!parentFileItem()) paths.clear();
  const bool started = fileCommands_.run(
      paths,
      [paths, destination](CloudFileCommands& cloud) {
        return movePathsUntilFailure(cloud, paths, destination);
      },
      [this, keepAlive](const std::optional<FileCommandFailure>& failure) {
        showMoveFailure(failure);
        reloadMenuAction();
      });
  if (started) cutFileItems_.clear();
  validateMenuItems();
}

void CloudFileWinController::move(const DropRequest& request) {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  const QStringList paths = request.destFileItem ? request.dropFilePathList : QStringList();
  const QString destination = request.destFileItem ? request.destFileItem->path() : QString();
  fileCommands_.run(
      paths,
      [paths, destination](CloudFileCommands& cloud) {
        return movePathsUntilFailure(cloud, paths, destination);
      },
      [this, keepAlive, request](const std::optional<FileCommandFailure>& failure) {
        showMoveFailure(failure);
        reloadWithDropSource(request);
      });
}

void CloudFileWinController::reloadWithDropSource(const DropRequest& request) {
  const std::shared_ptr<CloudFileWinController> source = request.source.lock();
  reloadMenuAction();
  if (source && source.get() != this) source->reloadMenuAction();
}

}  // namespace kc
