/*
 * Answers the shell's calls while no real parts are present: commands do nothing and queries
 * return false or the none() object of their type. The one thing it keeps is the record of running
 * work, which setRunningWork() replaces and runningWork() hands back.
 */
#include "ShellFeatures.h"

namespace kc {
namespace {

class NoShellFeatures : public ShellFeatures {
 public:
  void newWindowMenuAction() override {}
  void reopen() override {}
  void startTimer(ShellTimer) override {}
  void stopTimers() override {}
  void setRunningWork(std::shared_ptr<RunningWork> runningWork) override {
    runningWork_ = std::move(runningWork);
  }
  std::shared_ptr<RunningWork> runningWork() override { return runningWork_; }
  void restartTimers() override {}
  void checkNetworkNow(OnlineAnswer) override {}
  void showStatusItem() override {}
  void removeStatusItem() override {}
  void openWindowWithoutTray() override {}
  void updateToolbar() override {}
  void updateBackupDate() override {}
  void showRestoreWindow() override {}
  // Constantly false, so a quit that waits for the settings runs to end has nothing to wait for.
  bool settingsRunRunning() override { return false; }
  void stopSettingsRunsForQuit() override {}
  void closeWindowsForQuit() override {}
  void setDelegateActions(std::shared_ptr<DelegateActions>) override {}
  std::shared_ptr<StatusDisplay> statusDisplay() override { return StatusDisplay::none(); }
  std::shared_ptr<SyncStatusWindow> syncStatusWindow() override { return SyncStatusWindow::none(); }
  std::shared_ptr<SyncBrowserHooks> syncBrowserHooks() override { return SyncBrowserHooks::none(); }
  std::shared_ptr<BackupBrowserHooks> backupBrowserHooks() override { return BackupBrowserHooks::none(); }

 private:
  // Made with the object, so runningWork() has a record to return even before setRunningWork() is
  // called.
  std::shared_ptr<RunningWork> runningWork_ = RunningWork::make();
};

}  // namespace

// Each call makes a new object with its own record, so two callers share no running work.
std::shared_ptr<ShellFeatures> ShellFeatures::none() { return std::make_shared<NoShellFeatures>(); }

}  // namespace kc
