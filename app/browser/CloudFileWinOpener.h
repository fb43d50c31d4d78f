// Opening the rows of one cloud file window: a folder is entered, a cloud file opens on the desktop
// in its default application or in one the open-with submenu lists.
//
// fileTableViewDoubleClickAction() (either view's double click, and the Open command on the one
// selected row) enters a folder through the navigation and opens a file; it does nothing in the
// trash or a search in it. It and Open With first pass the online check (whenOnline), on the item
// that was clicked or selected.
//
// isSyncFile() asks the account for its extension lists and sets `isSync` when this computer
// syncs the file at the cloud path (SyncFileCategory); it returns the Server's result: 1, or the
// extension query's error code (isSync then false). openCloudFile() opens a cloud file in
// `application` (a desktop entry's path; empty: the default application). A synced file opens from
// its sync folder, fetched first when the cloud copy is newer or the local one is missing (its
// folders made; the old copy goes to the Trash only once the new one has arrived). Any other file
// is, as the user chooses, downloaded into a fresh folder of its own in the private temporary
// folder and opened from there, or handed to the window's Download button. When the desktop does
// not open the file (no application starts, or its opener fails), an alert names the file
// ("openFileFailMessage"), then the file manager shows it. Failures of the query or of the
// listing, a name that is no safe local name and a synced file missing from the cloud listing are
// told with an alert; a failed download tells its own. The downloads run through the window's
// transfers, under its progress window; the window is kept alive until the open returns.
//
// Thread safety: main thread only. The desktop's answer may come after the window is gone; it
// needs nothing of the window.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "FileItem.h"
#include "OpenWithApplications.h"
#include "Workspace.h"

namespace kc {

class CloudFileWinController;
struct DelegateState;

class CloudFileWinOpener {
 public:
  // The opener of `window`, which owns it.
  CloudFileWinOpener(CloudFileWinController& window, std::shared_ptr<DelegateState> state);
  CloudFileWinOpener(const CloudFileWinOpener&) = delete;
  CloudFileWinOpener& operator=(const CloudFileWinOpener&) = delete;

  // The desktop that opens local files; Workspace::desktop() unless a test sets another.
  void setWorkspace(std::shared_ptr<Workspace> workspace);

  void fileTableViewDoubleClickAction(int row);
  // Opens the one selected row as its double click does; nothing for any other selection.
  void openMenuAction();

  // The applications that open the one selected file (none for any other selection), looked up
  // anew at each call, as the open-with submenu opens, so that those installed meanwhile show;
  // openWithAppArray() follows, in the same order (an entry's tag indexes it).
  // openWithSubMenuAction() opens the selected file with the entry of that tag.
  QList<OpenWithApplication> listOpenWithApplications();
  const QStringList& openWithAppArray() const { return openWithAppArray_; }
  void openWithSubMenuAction(int tag);

  int isSyncFile(const QString& path, bool& isSync);
  void openCloudFile(const FileItem::Ptr& item, const QString& application);

 private:
  void openSyncedFile(const FileItem::Ptr& item, const QString& localPath, const QString& application);
  void openNotSyncedFile(const FileItem::Ptr& item, const QString& application);
  void openLocalFile(const QString& path, const QString& application);

  CloudFileWinController& window_;
  const std::shared_ptr<DelegateState> state_;
  std::shared_ptr<Workspace> workspace_ = Workspace::desktop();
  QStringList openWithAppArray_;
};

}  // namespace kc
