// The later parts of the shell as start-up and quit call them: each call recorded by name, in
// order ("startTimer Sync", "showStatusItem", ...).
//
// Thread safety: every call may come from any thread; the test reads `calls` once nothing records.
#pragma once

#include <QStringList>
#include <mutex>

#include "Dispatch.h"
#include "ShellFeatures.h"

namespace kc::testing {

class ShellFeatureRecorder : public ShellFeatures {
 public:
  // Read once nothing records any more.
  QStringList calls;
  // The stand-ins handed out for the cloud file windows, so a test can see where they went.
  const std::shared_ptr<SyncBrowserHooks> syncBrowser = SyncBrowserHooks::none();
  const std::shared_ptr<BackupBrowserHooks> backupBrowser = BackupBrowserHooks::none();
  // What the delegate handed last.
  std::shared_ptr<DelegateActions> delegateActions;
  // The answers the network checks asked for wait for, in order (main thread).
  QList<OnlineAnswer> networkAnswers;
  // Main thread only: a settings run runs (settingsRunRunning()).
  bool settingsRunRuns = false;

  // Adds a step of the test's own to the calls, from any thread (the fake's request observer
  // records from its serving thread), so that one list shows the order of everything.
  void record(const QString& step) {
    std::lock_guard lock(mutex_);
    calls.append(step);
  }

  void newWindowMenuAction() override { record("newWindowMenuAction"); }
  void reopen() override { record("reopen"); }
  void startTimer(ShellTimer timer) override { record("startTimer " + name(timer)); }
  void stopTimers() override { record("stopTimers"); }
  void restartTimers() override { record("restartTimers"); }
  void checkNetworkNow(OnlineAnswer answered) override {
    record("checkNetworkNow");
    if (answered) networkAnswers.append(std::move(answered));
  }
  void showStatusItem() override { record("showStatusItem"); }
  void removeStatusItem() override { record("removeStatusItem"); }
  void openWindowWithoutTray() override { record("openWindowWithoutTray"); }
  void updateToolbar() override { record("updateToolbar"); }
  void updateBackupDate() override {}
  void showRestoreWindow() override { record("showRestoreWindow"); }
  // A settings run that runs until the quit stops it (recorded only then); it then ends in a task
  // on the main queue.
  bool settingsRunRunning() override { return settingsRunRuns; }
  void stopSettingsRunsForQuit() override {
    if (!settingsRunRuns) return;
    record("stopSettingsRunsForQuit");
    Dispatch::mainAsync([this] {
      settingsRunRuns = false;
      record("settings run ended");
    });
  }
  void closeWindowsForQuit() override { record("closeWindowsForQuit"); }
  // Kept, not recorded: the delegate hands them at every start-up.
  void setDelegateActions(std::shared_ptr<DelegateActions> actions) override {
    delegateActions = std::move(actions);
  }
  // Kept, not recorded: the delegate hands it at every start-up.
  void setRunningWork(std::shared_ptr<RunningWork> runningWork) override { record_ = std::move(runningWork); }
  std::shared_ptr<RunningWork> runningWork() override { return record_; }
  std::shared_ptr<StatusDisplay> statusDisplay() override { return StatusDisplay::none(); }
  std::shared_ptr<SyncStatusWindow> syncStatusWindow() override { return SyncStatusWindow::none(); }
  std::shared_ptr<SyncBrowserHooks> syncBrowserHooks() override { return syncBrowser; }
  std::shared_ptr<BackupBrowserHooks> backupBrowserHooks() override { return backupBrowser; }

  static QString name(ShellTimer timer) {
    switch (timer) {
      case ShellTimer::Sync:
        return "Sync";
      case ShellTimer::NetworkCheck:
        return "NetworkCheck";
      case ShellTimer::UpdateCheck:
        return "UpdateCheck";
      case ShellTimer::DailyCheck:
        return "DailyCheck";
      case ShellTimer::Backup:
        return "Backup";
    }
    return "?";
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<RunningWork> record_ = RunningWork::make();
};

}  // namespace kc::testing
