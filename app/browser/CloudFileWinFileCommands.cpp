/*
 * Turns the window's file commands into cloud work. On the main thread a command reads the
 * selection or the drop, copies it into plain paths or trash entries, and hands run() two
 * closures: the work for the pool and the handling of its result. The work uses only its copies
 * and the backend object it is given, while items, alerts and the window are touched on the main
 * thread alone. The paths given to run() are the ones that count as busy, and isBusy() asks the
 * same runner about them. An error from a work over several items carries the path it stopped at,
 * which the result closure reads back with failedPath().
 */
#include "CloudFileWinFileCommands.h"

#include "AppLog.h"
#include "Bundle.h"
#include "CachedThumbnails.h"
#include "CloudFileWinController.h"
#include "CloudPaths.h"
#include "Dispatch.h"
#include "FileOperationAlerts.h"
#include "OnlineGuard.h"
#include "ThumbnailFileManager.h"
#include "Validator.h"

namespace kc {
namespace {

// Also the busy key of emptying the trash: shredAllMenuAction() runs under this string and
// trashBusy() looks it up, so both must use the same one.
const QString kTrashPath = QStringLiteral("/Trash");

// Any answer but the default button counts as a refusal.
bool confirmed(const QString& messageKey) {
  return Alerts::show("confirmDialogTitle", messageKey, "ok", "cancel") == Alerts::kDefaultButton;
}

// Reads the paths on the main thread, so that the work on the pool holds strings and no FileItem.
QStringList pathsOf(const QList<FileItem::Ptr>& items) {
  QStringList paths;
  for (const FileItem::Ptr& item : items) paths.append(item->path());
  return paths;
}

// Moves each path into the cloud trash in order until the first failure; the cached thumbnails of
// the deleted ones go.
std::optional<Error> removeUntilFailure(CloudFileCommands& cloud, const QStringList& paths) {
  for (const QString& path : paths) {
    if (std::optional<Error> error = cloud.remove(path)) return failedAt(path, *error);
    // Reached only once the cloud has taken the item. With a, b and c and a failure at b, a has
    // lost its thumbnail, b keeps its own, and c is not tried.
    dropCachedThumbnail(path);
  }
  return std::nullopt;
}

void showRemoveFailure(const std::optional<Error>& error) {
  if (error) showAlert(failureAlert("removeFileFailMessage", {failedPath(*error)}));
}

// Moves each path into the folder in order, skipping those already in it, until the first
// failure. A folder that would go into itself or below itself fails there without asking the
// cloud.
std::optional<Error> movePathsUntilFailure(CloudFileCommands& cloud, const QStringList& paths,
                                           const QString& dstFolderPath) {
  for (const QString& path : paths) {
    // Must come before the next check, as it is a skip and not a failure. Moving /a/b into /a is
    // skipped here. Moving /a into /a or into /a/b passes this line and is refused below, where
    // the destination is the first argument: it is the destination that must not lie at or below
    // the moved path.
    if (isCloudPathDirectlyIn(path, dstFolderPath)) continue;
    if (isCloudPathSameOrBelow(dstFolderPath, path)) {
      KC_LOG("", "Failed:Storage::move:dstCloudParentPath:[%s into itself]", qUtf8Printable(path));
      return refusedAt(path, QStringLiteral("a folder into itself"));
    }
    if (std::optional<Error> error = cloud.move(path, dstFolderPath)) return failedAt(path, *error);
    dropCachedThumbnail(path);
  }
  return std::nullopt;
}

void showMoveFailure(const std::optional<Error>& error) {
  if (!error) return;
  // A move keeps the last component, so the name at the source is also the one that may be taken
  // at the destination.
  const QString name = cloudPathLastComponent(failedPath(*error));
  showAlert(nameTakenOrFailureAlert(QStringLiteral("move"), *error, name, name));
}

// Refusals of the name rules are told once the editing call has returned.
void postFailure(const QString& messageKey) {
  // The key is captured by value, because the caller's string may be gone when the main queue gets
  // to this.
  Dispatch::mainAsync([messageKey] { showFailureAlert(messageKey); });
}

// The trash entries, by path and number, for the worker.
struct TrashEntry {
  QString path;
  std::optional<quint64> fileNumber;
};

// Copies path and number while still on the main thread. The number may be absent and is passed on
// that way.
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

// The work that runs the trash call on each entry in turn, stopping at the first failure.
using TrashCall = std::optional<Error> (CloudFileCommands::*)(const QString&, std::optional<quint64>);
// Restore and shred have the same signature, so a member pointer lets them share this loop. The
// closure owns its entries, since it runs after the calling command has returned.
FileCommandRunner::Work onEachEntry(QList<TrashEntry> entries, TrashCall call) {
  return [entries = std::move(entries), call](CloudFileCommands& cloud) -> std::optional<Error> {
    for (const TrashEntry& entry : entries)
      if (std::optional<Error> error = (cloud.*call)(entry.path, entry.fileNumber))
        return failedAt(entry.path, *error);
    return std::nullopt;
  };
}

}  // namespace

CloudFileWinFileCommands::CloudFileWinFileCommands(CloudFileWinController& window,
                                                   std::shared_ptr<DelegateState> state)
    : window_(window), state_(std::move(state)) {
  // Work starting or ending changes which items are busy, and the menu states depend on that.
  runner_.setBusyChanged([this] { window_.validateMenuItems(); });
}

bool CloudFileWinFileCommands::run(const QStringList& busyPaths, FileCommandRunner::Work work,
                                   FileCommandRunner::Done done) {
  // The keepAlive capture is not read, but it is what holds the window until the result is
  // handled. The window owns this object, so the plain `this` in the commands' result closures
  // stays valid for the same time.
  return runner_.run(busyPaths, std::move(work),
                     [keepAlive = window_.weak_from_this().lock(),
                      done = std::move(done)](const std::optional<Error>& error) { done(error); });
}

bool CloudFileWinFileCommands::isBusy(const FileItem::Ptr& item) const {
  // Emptying the trash marks only the trash path, not its entries, so an entry must also be
  // counted as busy through trashBusy().
  return runner_.isBusy(item->path()) || (item->isTrash() && trashBusy());
}

bool CloudFileWinFileCommands::trashBusy() const { return runner_.isBusy(kTrashPath); }

void CloudFileWinFileCommands::cut() {
  // The top's rows are the cloud's roots, which stay where they are.
  const FileItem::Ptr& shown = window_.parentFileItem();
  if (shown && shown->isTop()) return;
  // Replaces the earlier cut list, also with an empty selection. Items are kept rather than paths,
  // so paste() uses the path an item has at that moment.
  cutFileItems_ = window_.selectedFileItems();
  window_.validateMenuItems();
}

void CloudFileWinFileCommands::paste() {
  // The body may run later than the call, after the connection has been checked again. The shown
  // folder is therefore read inside it.
  whenOnline(*state_, window_.weak_from_this(), [this] {
    const std::shared_ptr<CloudFileWinController> keepAlive = window_.weak_from_this().lock();
    // Only into a folder: not the trash, a search or the top of the cloud.
    const FileItem::Ptr& shown = window_.parentFileItem();
    if (!shown || !shown->takesNewItems()) return;
    const QStringList paths = pathsOf(cutFileItems_);
    // Copied, so that a navigation during the move does not change where the items go.
    const QString destination = shown->path();
    const bool started = run(
        paths,
        [paths, destination](CloudFileCommands& cloud) {
          return movePathsUntilFailure(cloud, paths, destination);
        },
        [this](const std::optional<Error>& error) {
          showMoveFailure(error);
          window_.reloadMenuAction();
        });
    // When a path was busy, nothing started and the list stays for another paste. Once started it
    // is emptied without waiting for the result, so items left behind by a failure have to be cut
    // again.
    if (started) cutFileItems_.clear();
    window_.validateMenuItems();
  });
}

void CloudFileWinFileCommands::move(const DropRequest& request) {
  // With no target both values are empty: the work has nothing to loop over and answers no error,
  // and the windows still reload.
  const QStringList paths = request.destFileItem ? request.dropFilePathList : QStringList();
  const QString destination = request.destFileItem ? request.destFileItem->path() : QString();
  run(
      paths,
      [paths, destination](CloudFileCommands& cloud) {
        return movePathsUntilFailure(cloud, paths, destination);
      },
      [this, request](const std::optional<Error>& error) {
        showMoveFailure(error);
        reloadWithDropSource(request);
      });
}

void CloudFileWinFileCommands::remove(const DropRequest& request) {
  const QString target = request.destFileItem ? request.destFileItem->path() : QString();
  QStringList paths;
  // Items already in the target are left out before run(), so they are not marked busy either.
  // With the target /Trash, /Trash/a.txt is dropped from the list and /docs/b.txt stays.
  for (const QString& path : request.dropFilePathList)
    if (!isCloudPathDirectlyIn(path, target)) paths.append(path);
  run(
      paths, [paths](CloudFileCommands& cloud) { return removeUntilFailure(cloud, paths); },
      [this, request](const std::optional<Error>& error) {
        showRemoveFailure(error);
        window_.deselectAllRows();
        reloadWithDropSource(request);
      });
}

void CloudFileWinFileCommands::reloadWithDropSource(const DropRequest& request) {
  // The request holds its source weakly: a source window closed during the work gives null here
  // and is skipped.
  const std::shared_ptr<CloudFileWinController> source = request.source.lock();
  window_.reloadMenuAction();
  // A drag within one window has that window as its source, which must not reload twice.
  if (source && source.get() != &window_) source->reloadMenuAction();
}

void CloudFileWinFileCommands::deleteMenuAction() {
  whenOnline(*state_, window_.weak_from_this(), [this] {
    const std::shared_ptr<CloudFileWinController> keepAlive = window_.weak_from_this().lock();
    // The top's rows are the cloud's roots, which the sidebar never deletes either.
    const FileItem::Ptr& shown = window_.parentFileItem();
    if (shown && shown->isTop()) return;
    // Comes before the selection is read, so that the paths are taken after whatever ending the
    // edit does.
    window_.nameEditing().endNameEditing();
    const QStringList paths = pathsOf(window_.selectedFileItems());
    run(
        paths,
        [paths](CloudFileCommands& cloud) -> std::optional<Error> {
          // Asked inside the work, on the pool, so that the main thread does not wait for the
          // answer.
          if (!cloud.keepsTrash()) {
            // Nothing would say where the items went: the delete is refused aloud.
            KC_LOG("M-00101", "Failed:Storage::isGetTrashList");
            // The refusal below needs a path to name, and first() must not be called on an empty
            // list.
            if (paths.isEmpty()) return std::nullopt;
            return refusedAt(paths.first(), QStringLiteral("no trash"));
          }
          return removeUntilFailure(cloud, paths);
        },
        [this](const std::optional<Error>& error) {
          showRemoveFailure(error);
          window_.deselectAllRows();
          window_.reloadMenuAction();
        });
  });
}

void CloudFileWinFileCommands::rename(const FileItem::Ptr& item, const QString& newName) {
  if (Validator::validateFileName(newName) == -1) {
    postFailure("invalidFileNameMessage");
    return;
  }
  // Checked apart from the name, since a valid name can still make the whole path too long in a
  // deep folder.
  if (Validator::validateFilePath(cloudPathJoining(item->place(), newName)) == -1) {
    postFailure("overFilePathLengthMessage");
    return;
  }
  const QString path = item->path();
  run(
      {path}, [path, newName](CloudFileCommands& cloud) { return cloud.rename(path, newName); },
      [this, item, newName, oldName = cloudPathLastComponent(path)](const std::optional<Error>& error) {
        if (error) {
          showAlert(nameTakenOrFailureAlert(QStringLiteral("rename"), *error, oldName, oldName));
        } else {
          // Comes before setRenamed(), so that the thumbnail path is read while the item still has
          // its old name.
          ThumbnailFileManager::sharedInstance().delList(item->thumbnailPath(), true);
          item->setRenamed(newName);
        }
        window_.reloadMenuAction();
      });
}

void CloudFileWinFileCommands::newFolderMenuAction() {
  const FileItem::Ptr folder = window_.parentFileItem();
  if (!folder || !folder->takesNewItems()) return;
  // Unlike in paste(), the folder is fixed before the online check: the new folder goes where the
  // command was given, even if the window moves on during the wait.
  whenOnline(*state_, window_.weak_from_this(), [this, path = folder->path()] {
    const QString baseName = Bundle::mainBundle().localizedString(QStringLiteral("newFolderName"));
    // No busy paths: the command acts on no existing item, so it disables no row and no other
    // command's path can hold it up.
    run(
        {}, [path, baseName](CloudFileCommands& cloud) { return cloud.makeNewFolder(path, baseName); },
        [this](const std::optional<Error>& error) {
          if (error) Alerts::show("errorDialogTitle", "mkNewFolderFailMessage", "ok");
          window_.reloadMenuAction();
        });
  });
}

void CloudFileWinFileCommands::restoreMenuAction() {
  whenOnline(*state_, window_.weak_from_this(), [this] {
    const std::shared_ptr<CloudFileWinController> keepAlive = window_.weak_from_this().lock();
    // One snapshot feeds both the busy paths and the work, so the two cover the same entries.
    const QList<TrashEntry> entries = trashEntriesOf(window_.selectedFileItems());
    run(pathsOf(entries), onEachEntry(entries, &CloudFileCommands::restore),
        [this](const std::optional<Error>& error) {
          if (error) {
            const QString path = failedPath(*error);
            showAlert(nameTakenOrFailureAlert(QStringLiteral("restore"), *error, cloudPathLastComponent(path),
                                              path));
          }
          window_.deselectAllRows();
          window_.reloadMenuAction();
        });
  });
}

void CloudFileWinFileCommands::shredMenuAction() {
  // The question's own loop may close the window: it lives until the command is handed on.
  const std::shared_ptr<CloudFileWinController> keepAlive = window_.weak_from_this().lock();
  if (!confirmed("shredConfirmMessage")) return;
  whenOnline(*state_, window_.weak_from_this(), [this] {
    // The outer pointer ends when the function returns, which can be before this body runs, so the
    // body takes its own.
    const std::shared_ptr<CloudFileWinController> keepAlive = window_.weak_from_this().lock();
    const QList<TrashEntry> entries = trashEntriesOf(window_.selectedFileItems());
    run(pathsOf(entries), onEachEntry(entries, &CloudFileCommands::shred),
        [this](const std::optional<Error>& error) {
          if (error) showAlert(failureAlert("shredFailMessage", {failedPath(*error)}));
          window_.deselectAllRows();
          window_.statusBar().updateStorageInfo();
          window_.refreshShownFolder();
        });
  });
}

void CloudFileWinFileCommands::shredAllMenuAction() {
  whenOnline(*state_, window_.weak_from_this(), [this] {
    // Must come before the question, whose loop may close the window while this body still uses
    // it.
    const std::shared_ptr<CloudFileWinController> keepAlive = window_.weak_from_this().lock();
    if (!confirmed("shredAllConfirmMessage")) return;
    // The whole trash is busy: its entries and the command itself.
    run(
        {kTrashPath}, [](CloudFileCommands& cloud) { return cloud.shredAll(); },
        [this](const std::optional<Error>& error) {
          // Emptying is a single call for the whole trash, so there is no item to name.
          if (error) showAlert(failureAlert("shredAllFailMessage"));
          window_.statusBar().updateStorageInfo();
          window_.refreshShownFolder();
        });
  });
}

}  // namespace kc
