// The file commands of a cloud file window, which owns them: cut and paste, the drops' move and
// remove, delete, rename, new folder, and the trash's restore, shred and shred all.
//
// Each checks what it can on the main thread, then runs its cloud work on Dispatch's pool through a
// fresh backend object (FileCommandRunner): the work answers the backend's error, none on success;
// a command over several items stops at its first failure, whose error names that item. The window keeps
// painting and answering meanwhile; the items a command acts on are busy until its result is back: the
// commands on them are disabled (isBusy()) and refuse. Back on the main thread, the command shows one alert
// for its first failure and refreshes the window as after success; the items before the failure stay done. A
// command keeps the window alive until its result is handled, should the window close meanwhile or while its
// alert waits. The network ones pass the online check first (whenOnline: offline the connection is checked
// again and they go on once the service answers, else they refuse; shred asks its question first, shred
// all after the check).
// Items act in row order; the cached thumbnails of moved, renamed and deleted items are dropped.
//
// Thread safety: main thread only; the cloud work runs on the pool and its result comes back on the
// main queue.
#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "DropRequest.h"
#include "FileCommandRunner.h"
#include "FileItem.h"

namespace kc {

class CloudFileWinController;
struct DelegateState;

class CloudFileWinFileCommands {
 public:
  // The commands act on `window`'s selection and shown folder and refresh it; `window` owns them.
  CloudFileWinFileCommands(CloudFileWinController& window, std::shared_ptr<DelegateState> state);
  CloudFileWinFileCommands(const CloudFileWinFileCommands&) = delete;
  CloudFileWinFileCommands& operator=(const CloudFileWinFileCommands&) = delete;

  // cut() remembers the selected items (none at the top of the cloud, whose rows are the roots);
  // paste() moves them into the shown folder when it takes new items (FileItem::takesNewItems(); an
  // item already there is skipped; a folder that would go into itself or below itself fails without
  // a call), emptying the cut list as it starts, and reloads, also after a failure. move() and
  // remove() run a drop: the dropped paths into the target folder or into the cloud trash, then
  // this window and the drag's source window reload. The name taken at the destination of a move, a
  // rename or a restore shows the storage type's same-name message (FileOperationAlerts.h).
  QList<FileItem::Ptr>& cutFileItems() { return cutFileItems_; }
  void cut();
  void paste();
  void move(const DropRequest& request);
  void remove(const DropRequest& request);
  // The selected items into the cloud trash, any name edit ended first; a trash that cannot be read
  // refuses the delete, and so does the top of the cloud (its rows are the roots).
  void deleteMenuAction();
  // Renames the item, once the name rules accept the name: refusals are told after the call
  // returns, from the main queue, with no reload. On success the item takes the new name and path;
  // the window reloads after the call, failed or not.
  void rename(const FileItem::Ptr& item, const QString& newName);
  // Makes a folder named "newFolderName" (numbered past the names the shown folder holds) and then
  // reloads, after a failure too (with the alert "mkNewFolderFailMessage"); nothing with no folder
  // shown, in the trash, in a search or at the top of the cloud (FileItem::takesNewItems()).
  void newFolderMenuAction();
  // The trash: restore the selected items, delete them for good, or empty it (both after a
  // question); the usage line follows.
  void restoreMenuAction();
  void shredMenuAction();
  void shredAllMenuAction();

  // A command under way acts on the item (or, emptying the trash, on every trash entry).
  bool isBusy(const FileItem::Ptr& item) const;
  // The trash is being emptied.
  bool trashBusy() const;

 private:
  // The end of a drop: this window reloads, then the drag's source window if it is still open.
  void reloadWithDropSource(const DropRequest& request);
  // Runs the work on the pool with `busyPaths` busy and `done` back on the main thread, the window
  // kept alive until then; false when one of the paths is busy already.
  bool run(const QStringList& busyPaths, FileCommandRunner::Work work, FileCommandRunner::Done done);

  CloudFileWinController& window_;
  const std::shared_ptr<DelegateState> state_;
  QList<FileItem::Ptr> cutFileItems_;
  // Last: the commands under way; their outcomes reach the window until these commands are gone.
  FileCommandRunner runner_;
};

}  // namespace kc
