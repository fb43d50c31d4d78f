// A folder sync run and a settings backup run of the shared instances, each started and held at
// its start, where it counts as running but has done nothing yet. A held run goes on once the
// main thread turns its event loop (it posts a task there as it is held), or at release(), and
// then ends at once. release() and the destructor let it go and wait for it to end.
//
// Thread safety: make, release and destroy them on the test's (main) thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>

#include "Dispatch.h"
#include "SyncManager.h"
#include "backup/BackupManager.h"
#include "testsupport/MemoryStorage.h"

namespace kc::testing {

// Where a run waits: held until opened, and whether it was a task on the main queue that opened
// it.
class RunGate {
 public:
  // On the run's thread: posts the task that opens the gate and waits for it to open.
  void hold() {
    std::weak_ptr<RunGate> self = self_;
    Dispatch::mainAsync([self] {
      if (std::shared_ptr<RunGate> gate = self.lock()) gate->open(true);
    });
    held_.count_down();
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void waitUntilHeld() { held_.wait(); }
  void open(bool byMainQueue = false) {
    std::lock_guard lock(mutex_);
    if (open_) return;
    open_ = true;
    openedByMainQueue_ = byMainQueue;
    opened_.notify_all();
  }
  bool openedByMainQueue() const {
    std::lock_guard lock(mutex_);
    return openedByMainQueue_;
  }
  void setSelf(const std::shared_ptr<RunGate>& self) { self_ = self; }

 private:
  std::weak_ptr<RunGate> self_;
  std::latch held_{1};
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  bool openedByMainQueue_ = false;
};

// Waits on the flag, not on the global queue, where the other held run may still wait.
inline void waitUntilEnded(const std::function<bool()>& running) {
  while (running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

inline std::shared_ptr<RunGate> makeRunGate() {
  auto gate = std::make_shared<RunGate>();
  gate->setSelf(gate);
  return gate;
}

// Held at its first cloud listing, on a cloud in memory that becomes the account's storage; the
// account must be logged in (the run fetches its extension lists first). Once let go the listing
// finds nothing and the run ends.
// `start` starts the run (a click on a sync button, say).
class HeldSyncRun {
 public:
  explicit HeldSyncRun(
      qint64 storageType, const std::function<void()>& start = [] { SyncManager::sharedInstance().sync(); }) {
    cloud_->setOnCall([gate = gate_, first = std::make_shared<std::atomic_flag>()](const QString&) {
      if (!first->test_and_set()) gate->hold();
    });
    MemoryStorage::install(cloud_, storageType);
    start();
    gate_->waitUntilHeld();
  }
  ~HeldSyncRun() { release(); }
  HeldSyncRun(const HeldSyncRun&) = delete;
  HeldSyncRun& operator=(const HeldSyncRun&) = delete;

  bool openedByMainQueue() const { return gate_->openedByMainQueue(); }
  void release() {
    gate_->open();
    waitUntilEnded([] { return SyncManager::sharedInstance().isRunning(); });
  }

 private:
  std::shared_ptr<RunGate> gate_ = makeRunGate();
  std::shared_ptr<MemoryCloud> cloud_ = std::make_shared<MemoryCloud>();
};

// Held at the run's question whether a cleanup runs (its cleanup hook is replaced); the run then
// finds no device identifier and ends quietly. The manager learns a run's kind only after that
// question, so an automatic run is held after an automatic one has ended, which leaves the
// manager reading "automatic" while it is held.
class HeldBackupRun {
 public:
  explicit HeldBackupRun(bool autoFlag = false) {
    BackupManager& manager = BackupManager::sharedInstance();
    if (autoFlag) manager.backupWithCallback({}, QList<int>(), QList<int>(), true, true);
    manager.setHooks({.cleanup = hold_});
    Dispatch::async([autoFlag] {
      BackupManager::sharedInstance().backupWithCallback({}, QList<int>(), QList<int>(), autoFlag, true);
    });
    hold_->gate->waitUntilHeld();
  }
  ~HeldBackupRun() { release(); }
  HeldBackupRun(const HeldBackupRun&) = delete;
  HeldBackupRun& operator=(const HeldBackupRun&) = delete;

  bool openedByMainQueue() const { return hold_->gate->openedByMainQueue(); }
  void release() {
    hold_->gate->open();
    waitUntilEnded([] { return BackupManager::sharedInstance().isRunning(); });
  }

 private:
  struct Hold : BackupCleanupHooks {
    bool isCleanupRunning() override {
      gate->hold();
      return false;
    }
    std::shared_ptr<RunGate> gate = makeRunGate();
  };
  std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
};

}  // namespace kc::testing
