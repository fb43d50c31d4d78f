// The cloud file windows as the folder sync and the settings backup reach them: every open
// window of WinManager's list reloads its views, spins or stops its sync or backup indicator,
// shows the backup item's label and revalidates its toolbar.
//
// Thread safety: cloudFileNeedsDisplay() may be called from any thread and posts to the main
// queue; showSyncRunning() and showBackupRunning() are called on the main queue, as the sync and
// the backup do, and validateEveryToolbar() on the main thread. The windows are walked on the main thread
// only.
#pragma once

#include "ManagedWindow.h"
#include "SyncHooks.h"
#include "backup/BackupHooks.h"

namespace kc {

class BrowserWindowHooks : public SyncBrowserHooks, public BackupBrowserHooks {
 public:
  // One window's sync indicator ("icon_117_32" spinning while a sync runs, "icon_125_32" still
  // otherwise), and its backup indicator ("icon_116_32" spinning, "icon_192_32" still) with the
  // backup item's label ("backupTerminateToolbarItemMessage" while an automatic backup runs,
  // "backupStatusToolbarItemMessage" otherwise). A new window starts from these too.
  static void showSyncState(CloudFileWindow& window, bool running);
  static void showBackupState(CloudFileWindow& window, bool running);
  // Every open window revalidates its toolbar: a click started or stopped the sync.
  static void validateEveryToolbar();

  void cloudFileNeedsDisplay() override;
  void showSyncRunning(bool running) override;
  void showBackupRunning(bool running) override;
};

}  // namespace kc
