// The cleanup of unfinished uploads, behind the status menu's cleanup command. A run:
// - lists the whole tree of every synchronised cloud root (kRoots) and removes for good each file
//   whose upload never finished (Storage::isUnfinishedUpload; a backend that never leaves one
//   behind has nothing removed in the cloud);
// - deletes the application's private temporary folder with everything in it, then makes its
//   empty "Thumbnail" folder again.
// Its window (CleanupWindow) follows it: 1 while listing, then 5 when there is nothing to do, or
// 2 while removing with the progress after each step (a file, the temporary folder), then 4, or
// 6 for a time-out (-916) and 7 for any other failure. The first failure ends the run; what was
// removed before it stays removed. A stopped run ends without an error and closes the window.
//
// A run refuses to start while a sync, a settings backup or a browser upload runs, since it
// would remove files those are still uploading and the temporary files they are made from; the
// window then shows the error state with the reason. Each run starts with its stop request
// cleared, so a stop pressed when no run executed cannot end the next run at once. The sync and
// the backup ask isCleanupProc() and refuse while a run executes; both sides mark themselves
// running before they look at the other, so two starts at the same moment cannot both go on.
//
// Thread safety: cleanup() is called on the main thread; the run executes on the global queue.
// isRunning and cancelFlag are written under mutex_ and may be read from any thread; cancel()
// may be called from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "CleanupHooks.h"
#include "CleanupWindow.h"
#include "CloudRootFolders.h"
#include "Error.h"
#include "RunningWork.h"

namespace kc {

class Storage;

class CleanupManager {
 public:
  static inline const QStringList& kRoots = kCloudRootFolders;
  static constexpr std::chrono::milliseconds kStepPause{1000};
  static constexpr int kTimedOut = -916;

  static CleanupManager& sharedInstance();
  // Forgets the shared instance once its run has ended (tests).
  static void resetSharedInstance();

  // stepPause: the pause after each removed file and after the temporary folder's deletion.
  explicit CleanupManager(std::chrono::milliseconds stepPause = kStepPause);
  // Waits for a run that was started to end.
  ~CleanupManager();
  CleanupManager(const CleanupManager&) = delete;
  CleanupManager& operator=(const CleanupManager&) = delete;

  // The window the runs show themselves in; not owned, it must outlive them. Null: none.
  void setWindow(CleanupWindow* window);
  // The services a run must not start under; CleanupHooks::none() until one is installed.
  void setHooks(std::shared_ptr<CleanupHooks> hooks);
  // The application's record of running work, where each run holds a Cleanup token; kept for every
  // instance to come (resetSharedInstance()); one of the class's own until then.
  static void setRunningWork(std::shared_ptr<RunningWork> runningWork);

  // Brings the window to the front and starts a run on the global queue, unless one runs.
  void cleanup();
  // Asks the running run to stop. True when a run was executing (it stops at its next step);
  // false when none was, and then there is nothing to wait for.
  bool cancel();
  // True while a run executes.
  bool isCleanupProc() const { return isRunning_; }
  bool isRunning() const { return isRunning_; }
  bool cancelFlag() const { return cancelFlag_; }

  // The run's body: the storage or file error that ended it, or nothing when it finished, had
  // nothing to do or was stopped.
  std::optional<Error> cleanup_main();

 private:
  void worker();
  // "Sync", "Backup" or "Upload" for the first service that runs, else empty.
  QString busyService() const;
  bool collect(Storage& storage, QStringList& files, std::optional<Error>& error);
  void show(const std::function<void(CleanupWindow&)>& update) const;
  void pause() const;

  const std::chrono::milliseconds stepPause_;
  mutable std::mutex mutex_;
  std::condition_variable workersDone_;
  int workers_ = 0;                  // guarded by mutex_: runs started and not yet ended
  CleanupWindow* window_ = nullptr;  // guarded by mutex_
  std::shared_ptr<CleanupHooks> hooks_ = CleanupHooks::none();  // guarded by mutex_
  std::shared_ptr<Storage> storage_;  // guarded by mutex_: the run's storage, for cancel()
  std::atomic<bool> isRunning_ = false;
  RunningWork::Token runToken_;  // guarded by mutex_; held while a run executes
  std::atomic<bool> cancelFlag_ = false;
};

}  // namespace kc
