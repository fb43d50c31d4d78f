// What start-up, login and quit ask of the parts of the shell and of the cloud file browser that
// come later: the cloud file windows, the periodic timers, the status-bar item, the preferences
// and the restore window. AppDelegate calls them through this one interface; none() does nothing,
// which is what the application runs with while a part is not there.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "DelegateActions.h"
#include "OnlineGuard.h"
#include "RunningWork.h"
#include "StatusDisplay.h"
#include "SyncHooks.h"
#include "backup/BackupHooks.h"

namespace kc {

enum class ShellTimer { Sync, NetworkCheck, UpdateCheck, DailyCheck, Backup };

class ShellFeatures {
 public:
  virtual ~ShellFeatures() = default;
  static std::shared_ptr<ShellFeatures> none();

  // Opens a new cloud file window and brings the application to the front.
  virtual void newWindowMenuAction() = 0;
  // A second start of the program asked this one to come forward.
  virtual void reopen() = 0;
  // Starts one periodic timer (the sync timer also starts the file-system watcher).
  virtual void startTimer(ShellTimer timer) = 0;
  // Stops every periodic timer and the file-system watcher, so that neither starts work while the
  // session ends; restartTimers() starts again those that ran (a logout's new login).
  virtual void stopTimers() = 0;
  virtual void restartTimers() = 0;
  // The network check runs now, unless its timer is stopped (main thread). `answered`, when given,
  // gets the check's result on the main thread once it is stored (false at once while the timer
  // is stopped).
  virtual void checkNetworkNow(OnlineAnswer answered) = 0;
  // Puts the status-bar item up with its first icon and tooltip, or takes it down.
  virtual void showStatusItem() = 0;
  virtual void removeStatusItem() = 0;
  // After a start by the desktop's autostart entry, which opens no window: when the status item
  // has not appeared in a tray a few seconds after showStatusItem(), a cloud file window opens, so
  // that a desktop without a tray still reaches the program.
  virtual void openWindowWithoutTray() = 0;
  // The preferences rebuild their pages from the account's base settings.
  virtual void updateToolbar() = 0;
  // The preferences show the last backup dates anew (a backup has ended). Any thread.
  virtual void updateBackupDate() = 0;
  // Brings the restore window to the front.
  virtual void showRestoreWindow() = 0;
  // True while a settings run works: a restore, a backup download, an import or a manual backup
  // (from its dispatch, before the backup manager runs it). stopSettingsRunsForQuit() stops that
  // work for the quit (the restore driver puts back what it set aside, the import stops its
  // importer, the manual backup is cancelled or never starts), which then waits for
  // settingsRunRunning() to go false, when each run's temporary folder is gone.
  virtual bool settingsRunRunning() = 0;
  virtual void stopSettingsRunsForQuit() = 0;
  // The status-bar item and the sync status window, as the folder sync and the settings backup
  // are given them; their stand-ins while the parts are not there.
  virtual std::shared_ptr<StatusDisplay> statusDisplay() = 0;
  virtual std::shared_ptr<SyncStatusWindow> syncStatusWindow() = 0;
  // The cloud file windows, as the folder sync and the settings backup are given them; the
  // stand-ins while there are no windows.
  virtual std::shared_ptr<SyncBrowserHooks> syncBrowserHooks() = 0;
  virtual std::shared_ptr<BackupBrowserHooks> backupBrowserHooks() = 0;
  // Closes the sub-windows (preferences, status, progress, restore, import, properties) and
  // hides the last cloud file window, as quitting does.
  virtual void closeWindowsForQuit() = 0;
  // The delegate's quit and logout steps, for the status menu; the delegate hands them at
  // start-up and takes them back (none()) when it goes.
  virtual void setDelegateActions(std::shared_ptr<DelegateActions> actions) = 0;
  // The application's record of running work, made at start-up, for the work these parts run
  // and the guards they keep; runningWork() gives it back (a record of these parts' own before).
  virtual void setRunningWork(std::shared_ptr<RunningWork> runningWork) = 0;
  virtual std::shared_ptr<RunningWork> runningWork() = 0;
};

}  // namespace kc
