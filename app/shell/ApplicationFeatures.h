// The parts of the shell that the program runs with, as the delegate reaches them: the status
// item with its icon, tooltip and notifications, the periodic timers, the cloud file windows with
// the hooks through which the folder sync and the settings backup reach them, the status menu with
// its commands (which the cloud file windows share), and the windows of the folder sync, the
// transfers, the cleanup and the service's messages, the preferences, the restore and import
// windows, and the client update with its daily check.
//
// Made once by main, before the delegate, with the state the delegate shares. The status item
// and the windows' controllers can be reached for tests.
//
// Lifetime: the status display and the sync status window handed out here reach parts that this
// object owns (the notification window behind the notifications, among others), so this object
// must outlive every hook installed with them: uninstall those first (tests call
// composeApplication({}) before it goes). Destroying it stops the periodic timers and waits for
// a tick that is running, which may itself wait for the main thread or run a backup inline: so it
// must not be destroyed on the main thread while ticks may run. The program never destroys it:
// its quit ends the process through ProcessExit.
//
// Thread safety: main thread only, except statusDisplay() and syncStatusWindow(), whose objects
// any thread may use.
#pragma once

#include <chrono>
#include <memory>

#include "DelegateState.h"
#include "ShellFeatures.h"

namespace kc {

class BackupSettingsPage;
class ImportWinController;
class PreferenceWinController;
class MenuBarItem;
class RestoreWinController;
class StatusMenuController;
class SyncStatusWinController;

class ApplicationFeatures : public ShellFeatures {
 public:
  explicit ApplicationFeatures(std::shared_ptr<DelegateState> state);
  ~ApplicationFeatures() override;
  ApplicationFeatures(const ApplicationFeatures&) = delete;
  ApplicationFeatures& operator=(const ApplicationFeatures&) = delete;

  // Opens a cloud file window and brings it to the front.
  void newWindowMenuAction() override;
  // Brings the newest cloud file window to the front, or opens one when there is none.
  void reopen() override;
  void startTimer(ShellTimer timer) override;
  void stopTimers() override;
  void setRunningWork(std::shared_ptr<RunningWork> runningWork) override;
  std::shared_ptr<RunningWork> runningWork() override;
  void restartTimers() override;
  void checkNetworkNow(OnlineAnswer answered) override;
  void showStatusItem() override;
  void removeStatusItem() override;
  // kNoTrayWindowDelay after the call, unless the status item is in a tray by then.
  void openWindowWithoutTray() override;
  static constexpr std::chrono::milliseconds kNoTrayWindowDelay{5000};
  // The preferences window's toolbar and pages from the account's base settings.
  void updateToolbar() override;
  void updateBackupDate() override;
  void showRestoreWindow() override;
  bool settingsRunRunning() override;
  void stopSettingsRunsForQuit() override;
  std::shared_ptr<StatusDisplay> statusDisplay() override;
  std::shared_ptr<SyncStatusWindow> syncStatusWindow() override;
  std::shared_ptr<SyncBrowserHooks> syncBrowserHooks() override;
  std::shared_ptr<BackupBrowserHooks> backupBrowserHooks() override;
  void closeWindowsForQuit() override;
  void setDelegateActions(std::shared_ptr<DelegateActions> actions) override;

  // Null while the status item is not up.
  MenuBarItem* menuBarItem();
  StatusMenuController& statusMenu();
  SyncStatusWinController& syncStatusWinController();
  // The restore window's controller; its run actions are handed in with setRunActions().
  RestoreWinController& restoreWinController();
  // The import window's controller; its import action is handed in with setImportAction().
  ImportWinController& importWinController();
  // The preferences window's controller; the status menu's and the toolbars' command opens it.
  PreferenceWinController& preferenceWinController();
  // The preferences window's backup page, with the manual backup that Backup Now runs.
  BackupSettingsPage& backupSettingsPage();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace kc
