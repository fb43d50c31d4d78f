// One sync run over a list of roots: scans both sides of every root, loads the state file,
// compares each root three ways and carries the actions out through Storage, one transfer at a
// time, then writes the state file.
//
// Data safety:
// - a root whose local folder is missing or whose local listing fails is left out whole: no
//   action, its recorded state kept (a failed listing never reads as "everything was deleted");
// - a failed cloud listing ends the run before any change, and so does a download total that
//   would leave less than the margin free on the disk (after an alert; the run counts as
//   cancelled);
// - a newer cloud file is downloaded to a temporary file first; only after that succeeds does
//   the local file go to the Trash and the new one take its place;
// - a cancel stops the actions between steps and the state reached so far is still written.
//
// While the actions run, the bandwidth limiter pauses the running transfer of a direction whose
// average rate since the run started is above the user's limit.
//
// Thread safety: syncOnce() runs on one thread at a time; cancel() may be called from any thread.
#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "BandwidthLimiter.h"
#include "Error.h"
#include "Storage.h"
#include "SyncCompare.h"
#include "SyncHooks.h"
#include "SyncScan.h"
#include "SyncState.h"
#include "SystemManager.h"

namespace kc {

struct SyncRunResult {
  // False when the run stopped before any transfer (a cloud listing failed, cancelled or offline
  // during the scans, not enough free space for the downloads); the state file is then untouched.
  bool completed = false;
  // The state file could not be written: an error of the run, shown to the user.
  std::optional<Error> stateWriteError;
  // A file changed while it was uploaded: its copy was removed from the cloud for good and another
  // run should follow at once.
  bool retry = false;
};

// Where a run learns about the local disk; tests answer for chosen paths and sizes.
struct SyncLocalDisk {
  const FileAttributeSource& files = FileAttributeSource::system();
  std::function<quint64()> freeSize = SystemManager::disk_free_size;
};

class SyncManager {
 public:
  SyncManager(QString stateFilePath, SyncShellHooks& shell, SyncBrowserHooks& browser,
              SyncLocalDisk disk = {});

  SyncRunResult syncOnce(const QList<SyncRoot>& roots);
  void cancel();

 private:
  bool stopping();
  void runRoot(const SyncRoot& root, const SyncPlan& plan, RootState& local, RootState& cloud);
  void perform(const SyncRoot& root, const SyncAction& action, RootState& local, RootState& cloud);
  bool upload(const SyncRoot& root, const SyncEntry& entry);
  bool download(const SyncRoot& root, const SyncEntry& entry, bool trashLocalFirst);
  void startTransfer(const std::shared_ptr<Storage>& storage, bool isUpload);
  void endTransfer();
  void setPaused(bool isUpload, bool paused);
  std::unique_ptr<BandwidthLimiter> makeLimiter();

  const QString stateFilePath_;
  SyncShellHooks& shell_;
  SyncBrowserHooks& browser_;
  const SyncLocalDisk disk_;
  std::atomic<bool> cancelFlag_ = false;
  bool retryFlag_ = false;
  std::atomic<quint64> uploaded_ = 0;  // bytes moved by this run's transfers
  std::atomic<quint64> downloaded_ = 0;
  std::shared_ptr<Storage> storage_;   // the run's listings, folders and removals
  std::shared_ptr<Storage> transfer_;  // the transfer now running, for cancel() and the limiter
  bool transferIsUpload_ = false;
  std::mutex storageMutex_;  // guards storage_ and transfer_ against cancel()
};

}  // namespace kc
