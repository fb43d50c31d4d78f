// Starts a sync run when the local sync folders have been quiet for a while after a change, so
// changes are picked up before the periodic sync check and a burst of changes gives one run.
//
// The watched folders are the sync's local roots (the Sync folder, the standard folders whose
// switch is on in the user defaults, CameraUpload and each user folder whose "check" is 1), each
// with every folder below it; the account's base settings are not consulted here, the run does
// that. updateWatchDir() stops the watcher, rebuilds the list and starts it again; the shell
// calls it at start-up and the preferences after every change of the folder choices.
//
// The watcher loop runs on a thread of its own while the watcher runs. Every turn it waits up to
// 0.1 s for changes; a change moves the pending start (syncStartDate) to now plus the quiet
// period. When a pending start is due and the user is logged in (Server's loginFlag): while a
// sync runs the start moves one quiet period ahead, otherwise it is cleared and the sync is
// asked to start. A start the sync then refuses is not retried. A pending start survives a
// restart of the watcher.
//
// When the system's limit of inotify watches is reached, the folders watched so far stay
// watched, one line is logged, and the periodic sync covers the rest.
//
// Thread safety: every public method may be called from any thread. run() and cancel() take
// mutex_; cancel() blocks until the loop has ended. The hooks are called from the loop's thread.
#pragma once

#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "FSEventHooks.h"

namespace kc {

class FSEventManager {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kQuietPeriod{10'000};
  static constexpr std::chrono::milliseconds kLoopTurn{100};

  static FSEventManager& sharedInstance();
  // Stops the shared watcher and forgets it (tests).
  static void resetSharedInstance();

  explicit FSEventManager(std::chrono::milliseconds quietPeriod = kQuietPeriod);
  ~FSEventManager();
  FSEventManager(const FSEventManager&) = delete;
  FSEventManager& operator=(const FSEventManager&) = delete;

  // The hooks the loop calls; FSEventHooks::none() until one is installed.
  void setHooks(std::shared_ptr<FSEventHooks> hooks);

  // Stops the watcher, rebuilds the folder list from the user defaults and starts it again.
  void updateWatchDir();
  // Starts the loop unless it runs.
  void run();
  // Asks the loop to stop and waits until it has ended; returns at once when a stop was already
  // asked for.
  void cancel();

  QStringList dirPathArray() const;
  std::optional<Clock::time_point> syncStartDate() const;
  bool isRunning() const { return isRunning_; }
  // True once the running loop has set up its watches: changes made from then on are seen.
  bool isWatching() const { return isWatching_; }
  bool cancelFlag() const { return cancelFlag_; }

 private:
  void main(QStringList folders);
  void startSyncWhenDue(FSEventHooks& hooks);
  std::shared_ptr<FSEventHooks> hooks() const;

  const std::chrono::milliseconds quietPeriod_;
  mutable std::mutex mutex_;
  QStringList dirPathArray_;                                    // guarded by mutex_
  std::optional<Clock::time_point> syncStartDate_;              // guarded by mutex_
  std::shared_ptr<FSEventHooks> hooks_ = FSEventHooks::none();  // guarded by mutex_
  std::thread loop_;                                            // guarded by mutex_
  std::atomic<bool> isRunning_ = false;
  std::atomic<bool> isWatching_ = false;
  std::atomic<bool> cancelFlag_ = false;
};

}  // namespace kc
