// The periodic timers over an account that the real set-up logged in on the fake service
// (scripted HTTP backend) with the lower layers linked as the application links them (a failed
// login stops the folder sync, the sync reads the delegate's online flag, set), with a clock the
// test sets, and recording stand-ins for what the ticks
// show: the status item, the message window, the client update and the cloud file windows. The
// fake's request log starts empty after the set-up, so a test sees only what its ticks asked.
//
// Tests call a tick's run() on the test's thread (its main thread: what a tick posts there waits
// in the manual main queue until drain()), or start a timer with short periods.
//
// Thread safety: the recorders take calls from any thread; the rest on the test's thread.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "AlertKeys.h"
#include "AppDelegate.h"
#include "ApplicationRoot.h"
#include "IdleCloudFileWindow.h"
#include "LoginRig.h"
#include "PeriodicTimers.h"
#include "RecordingStatusDisplay.h"
#include "ScriptedClientUpdate.h"
#include "ShellHooks.h"
#include "WinManager.h"
#include "backup/BackupManager.h"

namespace kc::testing {

struct RecordingMessageDisplay : DesktopMessageDisplay {
  void showDesktopMessage(const QJsonObject& message) override { shown.append(message); }
  QList<QJsonObject> shown;  // main thread
};

// A cloud file window as the network tick sees it: the online states shown, in order.
struct OnlineStateWindow : IdleCloudFileWindow {
  void showOnlineState(bool online) override { shown.append(online); }
  QList<bool> shown;  // main thread
};

// Answers the backup manager that a cleanup runs, so that an automatic backup the tick starts
// ends at once; records each start and whether the tick's claim was held then.
struct BackupStarts : BackupCleanupHooks {
  bool isCleanupRunning() override {
    BackupManager& backup = BackupManager::sharedInstance();
    std::lock_guard lock(backup.backupLock());
    claimHeld.append(backup.inBackupFlag());
    return true;
  }
  QList<bool> claimHeld;  // one entry per backup started
};

class TestClock {
 public:
  QDateTime now() const {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void set(const QDateTime& now) {
    std::lock_guard lock(mutex_);
    now_ = now;
  }
  void advanceSeconds(qint64 seconds) { set(now().addSecs(seconds)); }
  TimerClock clock() {
    return [this] { return now(); };
  }

 private:
  mutable std::mutex mutex_;
  QDateTime now_{QDate(2026, 3, 1), QTime(9, 0)};
};

struct TimerRig {
  static constexpr int kStorageType = 2;

  explicit TimerRig(TimerSchedule schedule = {}) : timers(makeTimers(schedule)) {
    AppDelegate::initialize();
    ShellServices services;
    services.sync.shell = std::make_shared<DelegateSyncHooks>(state, status);
    services.backupShell = std::make_shared<DelegateBackupHooks>(state, status);
    composeApplication(services);
    state->onlineFlag = true;
    LoginRig::storeCredentials();
    EXPECT_TRUE(rig.setup.loginWithAuto(true));
    Dispatch::waitForGlobalQueue();
    BackupManager::sharedInstance().setHooks({.cleanup = backups});
    web().ClearLog();
  }
  ~TimerRig() {
    timers.reset();
    Dispatch::waitForGlobalQueue();
    WinManager::resetSharedInstance();
  }

  fakecloud::AccountWebServer& web() { return rig.cloud.account(); }
  std::size_t requests(const std::string& call) { return web().CountOf(call); }
  QStringList alerts() { return alertKeys(rig.cloud.alerts()); }
  const std::vector<int>& exits() { return rig.cloud.exits(); }
  int drain() { return rig.cloud.mainQueue().drain(); }
  bool logged(const QString& text) const { return rig.cloud.log().contains(text); }
  // A sync run that the ticks started, run to its end.
  static void waitForSync() { Dispatch::waitForGlobalQueue(); }

  LoginRig rig{kStorageType};
  TestClock clock;
  std::shared_ptr<DelegateState> state = std::make_shared<DelegateState>();
  std::shared_ptr<RecordingStatusDisplay> status = std::make_shared<RecordingStatusDisplay>();
  std::shared_ptr<RecordingMessageDisplay> messages = std::make_shared<RecordingMessageDisplay>();
  std::shared_ptr<ScriptedClientUpdate> update = std::make_shared<ScriptedClientUpdate>();
  std::shared_ptr<BackupStarts> backups = std::make_shared<BackupStarts>();
  std::unique_ptr<PeriodicTimers> timers;

 private:
  std::unique_ptr<PeriodicTimers> makeTimers(const TimerSchedule& schedule) {
    return std::make_unique<PeriodicTimers>(state, status, messages, update, schedule, clock.clock());
  }
};

}  // namespace kc::testing
