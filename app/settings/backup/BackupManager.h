// The settings backups of this computer, one at a time, for the application shell:
// - the auto-backup timer runs an automatic one (no progress text, uploaded);
// - the preferences window runs a manual one with a progress text (uploaded);
// - the restore window runs a safety backup of the types it is about to overwrite (not uploaded)
//   and reads backupErrorFlag() afterwards: it must not go on when that is set.
//
// A run, on the caller's thread:
// 1. refuses at once when a run executes or a cleanup of unfinished uploads runs (BackupHooks.h);
// 2. takes the device identifier (the user default "deviceID", decrypted), and refuses when it is
//    not one safe path component or not a valid cloud name (Validator::validateFileName), or when
//    it names one of the library's own folders (the restored desktop pictures, a safety backup's
//    name), which emptying the device folder would delete; empties the local device folder
//    {library}/{device id};
// 3. chooses the setting types from the account's base settings and the user's backup choices
//    (typesForBackup()), unless the caller names them; for iTunes it finds the newest iTunes item
//    in the cloud, so that the run's iTunes data is merged into it rather than uploaded again;
// 4. makes the run's value (KCRun.h: its date, flag, the library folder) and runs a
//    KCBackupController, whose end starts the upload step (BackupUpload.h): the run goes up under
//    /Settings/{device id} and old generations are pruned.
// Runs and their items are named by their start second, so a run never starts in the second of the
// run before it (it waits for the next one): no run takes the name of an earlier one.
// A manual run that cannot prepare its local folder (step 2) ends with one result row that names
// the failure and its reason, and stores no last-backup date.
// backupErrorFlag() is cleared when a call begins and set when the call is refused, stops early
// (also when cancelled before the controller began) or the controller reports an error. The call
// hands back its own run's result rows, so that a caller never takes those of a run that began
// after its own had ended.
//
// The status item follows the run (updateMenuItem()): the start balloon, "collected" while the
// upload runs, then finished, or the upload error (the local error when the run stopped before its
// items). Automatic runs also spin the cloud file windows' backup indicator. Result rows (without
// the iTunes item's unless it failed) and the last-backup date are kept for the shell.
//
// Thread safety: every public member may be called from any thread. mutex_ (the monitor) guards
// the test-and-set of isRunning and cancelFlag, the run's objects that cancel() reaches and the
// caller's stop; backupLock() guards the three in-progress flags, which the shell tests and sets
// under it.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "RunningWork.h"
#include "backup/BackupHooks.h"
#include "backup/KCBackupController.h"

namespace kc {

class Storage;

// A caller's handle on its own run, for BackupManager::cancelRun(): made before the call and
// handed to it. Any thread.
class BackupRunStop {
 public:
  // True once cancelRun() was asked with it.
  bool requested() const { return requested_; }

 private:
  friend class BackupManager;
  std::atomic<bool> requested_ = false;  // set under the manager's monitor
};

// One row of the manager's result list: the item's name (with its application in parentheses)
// and its result text.
struct BackupResult {
  QString type;
  QString result;
  bool operator==(const BackupResult&) const = default;
};

// The two type lists of a run.
struct BackupTypes {
  QList<int> backupSettingTypes;  // archived whole: 1, 5, 12
  QList<int> exportSettingTypes;  // exported item by item
  bool operator==(const BackupTypes&) const = default;
};

class BackupManager : public KCBackupControllerDelegate {
 public:
  using Callback = std::function<void(const QString& text)>;

  // errorFlg() values.
  static constexpr int kStateStarted = 0;
  static constexpr int kStateBackingUp = 1;
  static constexpr int kStateUploaded = 2;
  static constexpr int kStateStoppedEarly = -1;
  static constexpr int kStateUploadFailed = -2;

  static BackupManager& sharedInstance();
  // Forgets the shared instance (tests); no run may execute.
  static void resetSharedInstance();

  // Where runs read the time; tests step it by hand.
  using Clock = std::function<QDateTime()>;

  explicit BackupManager(BackupHooks hooks = {}, Clock clock = &QDateTime::currentDateTime);
  BackupManager(const BackupManager&) = delete;
  BackupManager& operator=(const BackupManager&) = delete;

  void setHooks(BackupHooks hooks);
  // The application's record of running work, where each run holds a Backup token; kept for every
  // instance to come (resetSharedInstance()); one of the class's own until then.
  static void setRunningWork(std::shared_ptr<RunningWork> runningWork);
  BackupHooks hooks() const;

  // Runs one backup on the calling thread (above). Lists given (either one not nullopt) are used
  // as they are, a missing one as empty. `stop`, when given, lets the caller cancel this run and
  // no other (cancelRun()). Returns this run's result rows (empty when it stopped before its
  // items), nullopt when the call was refused.
  std::optional<QList<BackupResult>> backupWithCallback(Callback callback,
                                                        std::optional<QList<int>> exportSettingTypes,
                                                        std::optional<QList<int>> backupSettingTypes,
                                                        bool autoFlag, bool noUploadFlag,
                                                        std::shared_ptr<BackupRunStop> stop = nullptr);
  // Asks the current run to end: its controller stops and its upload is cancelled. A second call
  // in the same run does nothing.
  void cancel();
  // cancel() for the run of the call that was handed `stop` only: asked before that call was
  // accepted, the run ends as soon as it is, before any work; asked after the run's end, or for a
  // call that was refused, it reaches no run.
  void cancelRun(const std::shared_ptr<BackupRunStop>& stop);
  // Shows the run's state in the status item, with its balloon.
  void updateMenuItem();

  // The types an unnamed run covers, by the base settings, the user's choices and whether
  // Thunderbird is installed; contacts, Wi-Fi and PPPoE only where this computer has their service
  // (SettingServices.h), iTunes rows only with `iTunesAvailable`.
  static BackupTypes typesForBackup(bool iTunesAvailable);

  // KCBackupControllerDelegate.
  void didBeginBackupController(KCBackupController* controller) override;
  void didEndBackupController(KCBackupController* controller, const KCResultRows& info) override;
  void backupController(KCBackupController* controller, float reportProgress, qint64 current, qint64 total,
                        int processType) override;
  void backupController(KCBackupController* controller, const Error& reportError) override;
  void setResultSet(const KCResultRows& rows) override;

  bool isRunning() const { return isRunning_; }
  bool cancelFlag() const { return cancelFlag_; }
  int errorFlg() const { return errorFlg_; }
  void setErrorFlg(int state) { errorFlg_ = state; }
  bool backupErrorFlag() const { return backupErrorFlag_; }
  bool autoFlag() const { return autoFlag_; }
  bool noUploadFlag() const { return noUploadFlag_; }
  QDateTime startDate() const;
  Callback callback() const;
  // The device identifier of the current run (empty before the first).
  QString deviceID() const;
  std::shared_ptr<KCBackupController> backupController() const;
  void setBackupController(std::shared_ptr<KCBackupController> controller);
  std::shared_ptr<Storage> uploadStorage() const;
  // The last run's rows; each run that got past both refusals starts with an empty list.
  QList<BackupResult> resultList() const;

  // The in-progress flags, read and written with backupLock() held.
  std::mutex& backupLock() { return backupLock_; }
  bool inBackupFlag() const { return inBackupFlag_; }
  void setInBackupFlag(bool flag) { inBackupFlag_ = flag; }
  bool inImportFlag() const { return inImportFlag_; }
  void setInImportFlag(bool flag) { inImportFlag_ = flag; }
  bool inRestoreFlag() const { return inRestoreFlag_; }
  void setInRestoreFlag(bool flag) { inRestoreFlag_ = flag; }

 private:
  // From the device identifier to the controller's end, for a run that was accepted; false when
  // it stopped before the controller ran. `named`: the caller's types.
  bool prepareAndRun(const std::optional<BackupTypes>& named);
  // Ends a run before its items for `reason` (a localized text); a manual run gets a result row
  // that says so. Returns false.
  bool stopBeforeItems(const QString& reason);
  // The newest iTunes item in the cloud: nullopt when the folder cannot be made or listed (an
  // alert for a manual run), else its path, empty when there is none.
  std::optional<QString> findiTunesItem(const QString& deviceID);
  // False when a cancel came first: the controller is then not started.
  bool startController(const BackupTypes& types, const QString& iTunesItem);
  // Ends the run; its result rows.
  QList<BackupResult> finishRun(bool autoFlag);
  // Marks the run cancelled, then (with `lock` on mutex_ released) stops its controller and upload.
  void cancelLocked(std::unique_lock<std::mutex>& lock);
  // Now, or the start of the next second when a run already started in this one.
  QDateTime uniqueStartDate();
  void showBalloon(const QString& messageKey, int timeoutSeconds);
  void showBrowserIndicator(bool running);

  const Clock clock_;
  // The second (since the epoch) the last run started in; read and written by the running call only.
  qint64 lastStartSecond_ = 0;

  mutable std::mutex hooksMutex_;
  BackupHooks hooks_;  // guarded by hooksMutex_

  mutable std::mutex mutex_;
  Callback callback_;                                     // guarded by mutex_
  QDateTime startDate_;                                   // guarded by mutex_
  QString deviceID_;                                      // guarded by mutex_
  std::shared_ptr<KCBackupController> backupController_;  // guarded by mutex_
  std::shared_ptr<Storage> uploadStorage_;                // guarded by mutex_
  QList<BackupResult> resultList_;                        // guarded by mutex_
  std::shared_ptr<BackupRunStop> runStop_;                // guarded by mutex_; while the run executes
  std::atomic<int> errorFlg_ = kStateStarted;
  std::atomic<bool> backupErrorFlag_ = false;
  std::atomic<bool> noUploadFlag_ = false;
  std::atomic<bool> autoFlag_ = false;
  std::atomic<bool> cancelFlag_ = false;
  std::atomic<bool> isRunning_ = false;
  RunningWork::Token runToken_;  // guarded by mutex_; held from a run's acceptance to its end

  std::mutex backupLock_;
  bool inBackupFlag_ = false;   // guarded by backupLock_
  bool inImportFlag_ = false;   // guarded by backupLock_
  bool inRestoreFlag_ = false;  // guarded by backupLock_
};

}  // namespace kc
