// Delete, the drop onto the trash, and the trash's commands: restore, shred and shred all. Their
// cloud calls run on the pool (FileCommandRunner); the window's refresh follows on the main thread.
#include <QItemSelectionModel>

#include "AppLog.h"
#include "CachedThumbnails.h"
#include "CloudFileWinController.h"
#include "CloudPaths.h"
#include "FileOperationAlerts.h"

namespace kc {
namespace {

// Only the default button, "ok", counts as consent; another answer leaves the command undone.
bool confirmed(const QString& messageKey) {
  return Alerts::show("confirmDialogTitle", messageKey, "ok", "cancel") == Alerts::kDefaultButton;
}

QStringList pathsOf(const QList<FileItem::Ptr>& items) {
  QStringList paths;
  for (const FileItem::Ptr& item : items) paths.append(item->path());
  return paths;
}

// Moves each path into the cloud trash in order until the first failure; the cached thumbnails of
// the deleted ones go.
std::optional<FileCommandFailure> removeUntilFailure(CloudFileCommands& cloud, const QStringList& paths) {
  // With a, b and c where b fails, a is already in the trash, b is reported and c is not tried.
  // The thumbnail is dropped only after its file has gone, so a file that stays keeps its
  // thumbnail.
  for (const QString& path : paths) {
    if (std::optional<Error> error = cloud.remove(path)) return FileCommandFailure{path, error};
    dropCachedThumbnail(path);
  }
  return std::nullopt;
}

// No failure gives no alert, so callers can pass the result on unchecked. Only the path is read,
// which lets a failure without an error be told too.
std::optional<AlertRequest> removeFailureAlert(const std::optional<FileCommandFailure>& failure) {
  if (!failure) return std::nullopt;
  return failureAlert("removeFileFailMessage", {failure->path});
}

// The trash entries, by path and number, for the worker.
struct TrashEntry {
  // Plain values copied on the main thread, so the worker does not touch the window's file items.
  QString path;
  std::optional<quint64> fileNumber;
};

QList<TrashEntry> trashEntriesOf(const QList<FileItem::Ptr>& items) {
  QList<TrashEntry> entries;
  for (const FileItem::Ptr& item : items) entries.append({item->path(), item->fileNumber()});
  return entries;
}

QStringList pathsOf(const QList<TrashEntry>& entries) {
  QStringList paths;
  for (const TrashEntry& entry : entries) paths.append(entry.path);
  return paths;
}

// A file command that runs the trash call on each entry in turn, stopping at the first failure.
using TrashCall = std::optional<Error> (CloudFileCommands::*)(const QString&, std::optional<quint64>);
// The returned command owns its copy of the entries, as it runs after the caller has returned.
// Restore and shred have the same signature and share this loop; entries handled before a failure
// stay handled.
auto onEachEntry(QList<TrashEntry> entries, TrashCall call) {
  return [entries = std::move(entries), call](CloudFileCommands& cloud) -> std::optional<FileCommandFailure> {
    for (const TrashEntry& entry : entries)
      if (std::optional<Error> error = (cloud.*call)(entry.path, entry.fileNumber))
        return FileCommandFailure{entry.path, error};
    return std::nullopt;
  };
}

}  // namespace

void CloudFileWinController::deselectAllRows() {
  // Must stay a named local: it has to live until clearSelection() has returned, and a temporary
  // would end before it.
  const WindowSelectionChange own(*this);
  fileSelection_->clearSelection();
}

void CloudFileWinController::remove(const DropRequest& request) {
  // Captured by the completion below as well, so the window lives until that has run, even if it
  // is closed while the worker is busy.
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  const QString target = request.destFileItem ? request.destFileItem->path() : QString();
  QStringList paths;
  // An item that already lies directly in the destination is left out, so dropping it back where
  // it is does not delete it.
  for (const QString& path : request.dropFilePathList)
    if (!isCloudPathDirectlyIn(path, target)) paths.append(path);
  fileCommands_.run(
      paths, [paths](CloudFileCommands& cloud) { return removeUntilFailure(cloud, paths); },
      [this, keepAlive, request](const std::optional<FileCommandFailure>& failure) {
        showAlert(removeFailureAlert(failure));
        // Runs after a failure too, as the items before the failing one have already gone.
        deselectAllRows();
        reloadWithDropSource(request);
      });
}

void CloudFileWinController::deleteMenuAction() {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  // Checked before the name editing is ended, so a delete refused offline leaves an open edit
  // alone.
  if (!onlineGuard()) return;
  // Row -1 ends the editing in the list; the next call does the same for the icon view's name
  // field.
  requestNameEdit(-1);
  iconViewNameTextFieldCancel();
  // Read now, on the main thread, so a selection changed while the worker runs does not change
  // what is deleted.
  const QStringList paths = pathsOf(selectedFileItems());
  fileCommands_.run(
      paths,
      [paths](CloudFileCommands& cloud) -> std::optional<FileCommandFailure> {
        // Asked inside the command because the answer can need a call to the service, which
        // belongs on the worker.
        if (!cloud.keepsTrash()) {
          // Nothing would say where the items went: the delete is refused aloud.
          KC_LOG("M-00101", "Failed:Storage::isGetTrashList");
          // With nothing selected there is no path to name, and first() on an empty list is not
          // allowed.
          if (paths.isEmpty()) return std::nullopt;
          return FileCommandFailure{paths.first(), std::nullopt};
        }
        return removeUntilFailure(cloud, paths);
      },
      [this, keepAlive](const std::optional<FileCommandFailure>& failure) {
        showAlert(removeFailureAlert(failure));
        deselectAllRows();
        reloadMenuAction();
      });
}

void CloudFileWinController::restoreMenuAction() {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  if (!onlineGuard()) return;
  const QList<TrashEntry> entries = trashEntriesOf(selectedFileItems());
  fileCommands_.run(
      pathsOf(entries), onEachEntry(entries, &CloudFileCommands::restore),
      [this, keepAlive](const std::optional<FileCommandFailure>& failure) {
        // The error can be dereferenced because onEachEntry() sets one in each failure it returns.
        // The last path component is the name the alert shows as taken.
        if (failure)
          showAlert(nameTakenOrFailureAlert(QStringLiteral("restore"), *failure->error,
                                            cloudPathLastComponent(failure->path), failure->path));
        deselectAllRows();
        reloadMenuAction();
      });
}

void CloudFileWinController::shredMenuAction() {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  // The question comes before the connection check, so a "cancel" ends the command without testing
  // the connection. Shred all does it the other way round, and the offline test fixes both orders.
  if (!confirmed("shredConfirmMessage")) return;
  if (!onlineGuard()) return;
  const QList<TrashEntry> entries = trashEntriesOf(selectedFileItems());
  fileCommands_.run(pathsOf(entries), onEachEntry(entries, &CloudFileCommands::shred),
                    [this, keepAlive](const std::optional<FileCommandFailure>& failure) {
                      if (failure) showAlert(failureAlert("shredFailMessage", {failure->path}));
                      deselectAllRows();
                      // Shredding frees storage, so the usage line is read again. This also
                      // follows a failure, since earlier entries may be gone for good.
                      updateStorageInfo();
                      refreshShownFolder();
                    });
}

void CloudFileWinController::shredAllMenuAction() {
  const std::shared_ptr<CloudFileWinController> keepAlive = weak_from_this().lock();
  if (!onlineGuard()) return;
  if (!confirmed("shredAllConfirmMessage")) return;
  // The whole trash is busy: its entries and the command itself.
  fileCommands_.run(
      {kTrashPath},
      [](CloudFileCommands& cloud) -> std::optional<FileCommandFailure> {
        if (std::optional<Error> error = cloud.shredAll()) return FileCommandFailure{kTrashPath, error};
        return std::nullopt;
      },
      [this, keepAlive](const std::optional<FileCommandFailure>& failure) {
        // The call covers the whole trash, so there is no single path for the alert to name.
        if (failure) showAlert(failureAlert("shredAllFailMessage"));
        updateStorageInfo();
        refreshShownFolder();
      });
}

}  // namespace kc
