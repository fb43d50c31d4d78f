// The folder sync: one run at a time over the roots the account and the preferences choose.
//
// A run scans both sides of every root, loads the state file, compares each root three ways and
// carries the actions out through Storage. The cloud listings and the state file are read each on
// a thread of the run's own while the run's thread walks the local folders. Paths both sides agree
// on are recorded as the plan is made. Folder creations and removals happen on the run's thread;
// uploads, replacements and downloads are queued on the transfer queue, which runs them one at a
// time while the run goes on, each with a Storage object of its own; finished downloads are put
// in place a batch at a time on the landing queue while the next ones come down. The run then
// waits for both queues and writes the state file, unless the run changed nothing in it. While
// the actions run, the bandwidth limiter pauses the running transfer of a direction whose average
// rate since the run started is above the user's limit.
//
// Data safety:
// - a root whose local folder is missing or whose local listing fails is left out whole: no
//   action, its recorded state kept (a failed listing never reads as "everything was deleted");
//   a folder that is there but cannot be read is the run's error, named in the sync status window;
// - what a scan leaves alone (links and special files, read-only or system items of a root's first
//   level, name clashes, normal-form twins, cloud folders that cannot be listed) is neither
//   transferred nor removed on either side and keeps its recorded state until a run syncs it
//   again, so a deletion made meanwhile is carried out then; a completed run names each such
//   item with its reason in the sync status window;
// - a root whose cloud folder is gone from the service has it made again and starts afresh, as
//   in its first run: the local files go up, none is taken for deleted in the cloud; a root whose
//   cloud listing fails otherwise is left out whole, its state kept, and the other roots sync;
//   either failure is the run's error, named by its root in the sync status window. When the
//   service does not even list the folder that holds the root, the run ends there, before any
//   change, with that root and its failure as the reason;
// - a download total that would leave less than the margin free on the disk ends the run before
//   any change (after an alert; the run counts as cancelled);
// - a newer cloud file is downloaded to a hidden file beside the local one first (on the same file
//   system, so that putting it in place is a rename, never a copy); only after that succeeds
//   and the disk has taken the file (flushed with other finished downloads of the run, a batch at
//   a time: SyncStagedDownloads.h) does the local file go to the Trash and the new one take its
//   place, and should that rename fail the old file comes back from the Trash;
// - every local path a transfer or a folder creation uses is resolved below its root when it is
//   used, without following a link (SyncLocalFiles.h): a folder swapped for a link meanwhile fails
//   that path, and nothing is read from, written to or trashed outside the root;
// - local files are read and written under their names as spelled on disk (files copied from a
//   Mac are named in decomposed form); the cloud and the state file know them in normal form C;
// - a cancel drops the queued transfers, stops the running one (a paused one included: the
//   limiter lets go of a cancelled run) and the state reached so far is still written;
// - a failed state write is the run's error, shown to the user and ending the run as failed;
// - so is a transfer that failed, or that the loss of the service kept from starting: the run
//   ends in the error state, with the first failure in the sync status window;
// - a run whose first request fails has the shell check the connection; unless the shell knew
//   already that the service was out of reach, it ends in the error state with the request's
//   failure ("syncStartFailMessage") in the sync status window;
// - every run that was not cancelled ends with a line in the sync status window: its time and
//   that it finished, or that it ended with errors, with their reasons.
//
// Control: sync() starts a run on the global queue unless one is in progress, a cleanup of
// unfinished uploads runs, or the shell refuses starts while it quits or logs out; a run that ends with the
// retry flag set (a file changed while it went up) and without a cancel starts the next at once. cancel()
// stops the run in progress and does nothing when none is; the cancel ends with the run it stopped, so the
// next start (the user's, a tick's or the watcher's) finds a clean state. The shell's status item follows:
// running from an accepted start on, then finished (with an error balloon when the run failed) or, after a
// cancelled run, stopped until the next run starts.
//
// Thread safety: every public member may be called from any thread. The object's lock (mutex_)
// guards the test-and-set of isRunning and cancelFlag, the state edits waiting for the run's end
// and the mark of the edit in progress; an edit reads and writes the file without it (while the
// run that ends still counts as running, or marked in progress, which a new run waits for before
// it loads the state), so sync() and cancel() on the main thread never wait for a rewrite; the
// state of a run (syncDict_) is changed by the run and by the transfers, always under
// syncDictMutex_; each of the four transfer arrays has its own lock, which cancel() and the limiter
// take to reach the Storage objects in it.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "BandwidthLimiter.h"
#include "Error.h"
#include "OperationQueue.h"
#include "RunningWork.h"
#include "SerialQueue.h"
#include "Storage.h"
#include "SyncCompare.h"
#include "SyncHooks.h"
#include "SyncLocalFiles.h"
#include "SyncProgress.h"
#include "SyncScan.h"
#include "SyncStagedDownloads.h"
#include "SyncState.h"
#include "SystemManager.h"

namespace kc {

struct SyncRunResult {
  // False when the run stopped before any transfer (a cloud listing failed and the service listed
  // not even the folder holding the root, cancelled or offline during the scans, not enough free
  // space for the downloads) or was refused because another was in progress; the state file is
  // then untouched.
  bool completed = false;
  // The state file could not be written: an error of the run, shown to the user.
  std::optional<Error> stateWriteError;
  // A file changed while it was uploaded: its copy was removed from the cloud for good and another
  // run should follow at once.
  bool retry = false;
  // Transfers that failed or that the loss of the service kept from starting (a cancel is no
  // failure), and "<cloud path>: <reason>" of the first of them.
  int failedTransfers = 0;
  QString firstTransferFailure;
  // Of a completed run: what it left alone on either side, with the reasons, for the sync status
  // window (showLeftOut()).
  QList<SyncLeftOutItem> leftOut;
  // Roots the run left out, "<folder>: <reason>" each: a cloud listing that failed (the other
  // roots still sync), or a local folder that is there but could not be read.
  QStringList rootFailures;
  // Why a run that was not cancelled ended before any transfer; empty otherwise.
  QString stopReason;

  // What the error flag and the status item show.
  bool failed() const {
    return !completed || stateWriteError.has_value() || failedTransfers > 0 || !rootFailures.isEmpty();
  }
  // The sync status window's text for the run that ended at `endedAt`: a line with the time, then
  // for a failed run each reason on a line of its own.
  QString statusMessage(const QDateTime& endedAt) const;
};

// Where a run learns about the local disk and puts downloads in place; tests answer for chosen
// paths and sizes, may make the rename fail, and may change the disk as a transfer starts.
struct SyncLocalDisk {
  const FileAttributeSource& files = FileAttributeSource::system();
  std::function<quint64()> freeSize = SystemManager::disk_free_size;
  // Renames a finished download into place, both paths leading through the open folder that
  // holds them (SyncLocalFiles.h); refuses to replace an item that is there.
  std::function<bool(const QString& from, const QString& to)> rename =
      [](const QString& from, const QString& to) { return QFile::rename(from, to); };
  // Called on the transfer queue with the local path of each upload or download that starts,
  // just before the transfer reaches its local file.
  std::function<void(const QString& localPath)> beforeTransfer;
  // Flushes finished downloads to the disk before they are put in place, on the run's landing
  // queue: per path, the reason the disk did not take it, or nothing (TransferFiles::flushToDisk).
  std::function<QList<std::optional<QString>>(const QStringList& paths)> flush = TransferFiles::flushToDisk;
};

class SyncManager {
 public:
  // The process's sync: the state file "sync.plist" in the library folder, and the stand-in
  // hooks until the shell installs its own with setHooks().
  static SyncManager& sharedInstance();
  static void resetSharedInstance();

  SyncManager(QString stateFilePath, SyncHooks hooks, SyncLocalDisk disk = {});
  // Waits for a run that sync() started.
  ~SyncManager();
  SyncManager(const SyncManager&) = delete;
  SyncManager& operator=(const SyncManager&) = delete;

  // A run takes the hooks installed when it starts.
  void setHooks(SyncHooks hooks);

  // Returns at once. Unless a run is in progress, clears the cancel, retry and error flags and,
  // on the global queue, fetches the account's extension lists (no run when that fails), builds
  // the roots and runs them.
  void sync();
  // Stops the run in progress: no queued transfer starts any more, the running listing and
  // transfer end, and the run writes the state it reached; the cancel flag clears as that run
  // ends. Does nothing when no run is in progress, and a second call during the same run does
  // nothing.
  void cancel();
  // While refused (a quit or a logout is under way), sync() and syncOnce() start nothing; a run in
  // progress goes on until it ends or is cancelled.
  void setStartsRefused(bool refused);
  // One run of the given roots on the caller's thread, as sync() makes it after the extension
  // fetch; refused (not completed) while another run is in progress.
  SyncRunResult syncOnce(const QList<SyncRoot>& roots);

  // Removes the roots' records (by their keys: a local and a cloud folder path) from the state
  // file, for folders that left the sync, so that a later root of the same path starts afresh
  // instead of reading its files as deleted on one side. Never waits for a run: with none in
  // progress the caller's thread rewrites the file at once; otherwise the keys wait here, and the
  // run's own thread takes them out as the run ends, after it wrote its state and before it
  // counts as idle, so whoever waits for isRunning() to go false (the quit) waits for them too.
  // Keys asked for while another edit goes on are taken out by that edit. No edit overlaps a run's
  // reading and writing of the file, nor another edit. A missing or unreadable state file is left
  // as it is. It reads and writes the file when no run is in progress: call it off the main thread.
  void removeStateRoots(const QStringList& rootKeys);
  // The keys waiting for the running run to end.
  QStringList pendingStateRemovals() const;

  // Shows the sync's state in the status item: its mode, tooltip and icon, and the start, finish
  // or error balloon; the stopped tooltip and icon from a cancel until the next run starts.
  void updateMenuItem();

  // The local path the sync keeps for that cloud path (with the user defaults of now); nothing
  // when the path lies in no root this computer syncs.
  static std::optional<QString> localPath(const QString& cloudPath);

  // The application's record of running work, where each run holds a Sync token; kept for every
  // instance to come (resetSharedInstance()); one of the class's own until then.
  static void setRunningWork(std::shared_ptr<RunningWork> runningWork);
  bool isRunning() const { return isRunning_; }
  bool cancelFlag() const { return cancelFlag_; }
  bool retryFlag() const { return retryFlag_; }
  bool errorFlag() const { return errorFlag_; }
  // True while the file at that cloud path is being uploaded or downloaded.
  bool isSyncingAtPath(const QString& cloudPath) const;

 private:
  // The transfers of one direction now running: their Storage objects, which cancel() and the
  // limiter reach, and their cloud paths, which isSyncingAtPath() reads.
  struct TransferArrays {
    mutable std::mutex storageMutex;
    QList<std::shared_ptr<Storage>> storageArray;  // guarded by storageMutex
    std::function<void(quint64 bytes)> stepHook;   // guarded by storageMutex; the run's limiter
    mutable std::mutex fileMutex;
    QStringList fileArray;  // guarded by fileMutex
  };
  struct RunProgress {
    std::shared_ptr<SyncTransferProgress> upload;
    std::shared_ptr<SyncTransferProgress> download;
  };

  bool accept();
  // The run in progress has ended: the state edits waiting for it are applied, then isRunning
  // goes false.
  void markIdle();
  // Takes the waiting keys out of the state file until none are left, marked as the edit in
  // progress; called with the lock held and no edit in progress, it unlocks around the file.
  void applyStateRemovals(std::unique_lock<std::mutex>& lock);
  void runBlock();
  // A run block that stops before its run: marks the sync idle and tells the windows, which may
  // have shown it running since the click.
  void endWithoutRun();
  // The run's first request (the extension lists) failed: no run; the shell checks the
  // connection, and when its last check said online the run ends as failed, the reason in the
  // status window.
  void startFailed(const Error& failure);
  SyncRunResult main(const QList<SyncRoot>& roots, const SyncHooks& hooks);
  // Tells the status window what a completed run left out.
  static void showLeftOut(const SyncRunResult& result, const SyncHooks& hooks);
  bool stopping(const SyncHooks& hooks);
  // One root's cloud listing. A root whose folder was gone from the cloud has it made again and
  // starts afresh; a root whose listing failed otherwise (scan.error) is left alone.
  struct CloudListing {
    Scan scan;
    bool madeAgain = false;
  };
  // The roots' cloud listings, in order; nothing when the run was cancelled, or when a listing
  // failed and the service lists not even the folder that holds the root: `stopReason` then names
  // the root and the failure.
  std::optional<QList<CloudListing>> scanClouds(Storage& storage, const QList<SyncRoot>& roots,
                                                QString& stopReason);
  // The state file, once an edit of it that began before the run has ended.
  SyncState loadState();
  void perform(const SyncRoot& root, const SyncAction& action, const SyncHooks& hooks,
               const RunProgress& progress);
  void record(const SyncRoot& root, const QString& path, const SyncEntry& local, const SyncEntry& cloud);
  // `localPath` is where the file is on disk.
  void upload(const SyncRoot& root, const SyncEntry& entry, const QString& localPath, bool logCopy,
              const SyncHooks& hooks, const std::shared_ptr<SyncTransferProgress>& progress);
  void download(const SyncRoot& root, const SyncEntry& entry, const QString& localPath, bool trashLocalFirst,
                const SyncHooks& hooks, const std::shared_ptr<SyncTransferProgress>& progress);
  // Flushes the staged downloads to the disk together, then puts each the disk took in place and
  // records it; one the disk did not take (or that cannot be put in place) is a failed transfer,
  // its staged file removed and its path unrecorded. Each is then unregistered as a transfer.
  void land(std::vector<SyncStagedDownloads::Download> downloads);
  // Lands `batch` on the landing queue, once the batch before it has landed: the next downloads
  // go on while a batch is flushed, and no more than one batch waits for its turn.
  void landInTurn(std::vector<SyncStagedDownloads::Download> batch);
  // Renames the staged download in `folder` to the local path's name there, the file there going
  // to the Trash first with `trashOld`. The reason (logged) when the download is not in place: the
  // old file then stays where it was, or comes back from the Trash.
  std::optional<QString> putInPlace(const SyncLocalFolder& folder, const QString& staged,
                                    const QString& localPath, bool trashOld, SyncShellHooks& shell);
  // Registers a transfer's Storage object and cloud path unless the run is cancelled or offline.
  bool beginTransfer(TransferArrays& arrays, const std::shared_ptr<Storage>& storage,
                     const QString& cloudPath, const SyncHooks& hooks);
  void endTransfer(TransferArrays& arrays, const std::shared_ptr<Storage>& storage, const QString& cloudPath,
                   const SyncHooks& hooks);
  static void setPaused(TransferArrays& arrays, bool paused);
  // Hands each transfer of the run the limiter's exact count of its steps; nullptr when the run ends.
  void setStepHooks(BandwidthLimiter* limiter);
  std::unique_ptr<BandwidthLimiter> makeLimiter(const SyncHooks& hooks, const RunProgress& progress);
  SyncHooks hooks() const;
  // A transfer of the run failed (not cancelled): counted, the first one kept for the window.
  // True for the run's first failure.
  bool noteTransferFailure(const QString& cloudPath, const QString& reason);

  const QString stateFilePath_;
  const SyncLocalDisk disk_;

  mutable std::mutex hooksMutex_;
  SyncHooks hooks_;  // guarded by hooksMutex_

  mutable std::mutex mutex_;  // the object's lock
  std::condition_variable runBlockEnded_;
  int runBlocks_ = 0;  // guarded by mutex_; run blocks sync() has queued and that have not ended
  QStringList pendingStateRemovals_;     // guarded by mutex_; the state edits waiting for the run's end
  bool editingState_ = false;            // guarded by mutex_; a thread is applying state edits
  std::condition_variable stateEdited_;  // notified under mutex_ when editingState_ goes false
  QMap<QString, QStringList> categoryExtensions_;  // guarded by mutex_
  std::atomic<bool> isRunning_ = false;
  RunningWork::Token runToken_;           // guarded by mutex_; held from a run's acceptance to its end
  std::atomic<bool> cancelFlag_ = false;  // set by cancel() during a run, cleared as it ends
  std::atomic<bool> stopped_ = false;     // the last run ended cancelled; the status item says so
  bool startsRefused_ = false;            // guarded by mutex_
  std::atomic<bool> retryFlag_ = false;
  std::atomic<bool> errorFlag_ = false;

  // Held for the whole of updateMenuItem(), so that the status item's changes of two threads do
  // not interleave.
  std::mutex menuItemMutex_;

  std::mutex syncDictMutex_;
  SyncState syncDict_;  // guarded by syncDictMutex_; the state of the run in progress

  std::mutex failureMutex_;
  int failedTransfers_ = 0;       // guarded by failureMutex_; of the run in progress
  QString firstTransferFailure_;  // guarded by failureMutex_

  std::mutex storageMutex_;
  std::shared_ptr<Storage> storage_;  // guarded by storageMutex_; the run's listings, folders and removals

  TransferArrays uploads_;
  TransferArrays downloads_;
  SyncStagedDownloads stagedDownloads_;  // downloads of the run waiting for their flush
  // Lands the batches queue_'s downloads hand it, so it must outlive queue_.
  SerialQueue landingQueue_{"SyncManager.landing"};
  OperationQueue queue_{"SyncManager.queue"};
};

}  // namespace kc
