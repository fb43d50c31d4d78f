// The manual settings backup that the backup page's Backup Now starts, under its progress panel
// (a ProgressWinController whose Stop asks "backupStopConfirmMessage") and with its result dialog
// (ResultWinController) at the end.
//
// backupNowButtonAction():
//  1. offline: log M-99998, alert "offlineErrorMessage";
//  2. a cleanup of unfinished uploads runs: log M-70002, alert "backupForCleanupErrorMessageText";
//  3. "backupConfirmMessage" answered "no" ends it;
//  4. when Thunderbird is installed and exactly one of backupMail and backupAddressbook is YES,
//     "backupDuplicateWarningMessageText" answered "no" ends it;
//  5. claims the backup manager's inBackupFlag under backupLock; while it is held (a backup runs)
//     "backupRunningConfirmMessage" and nothing starts;
//  6. from the claim on the run counts as running (SettingsRunCycle, with a Backup token of the
//     record of running work): the progress panel is up while the backup manager runs a manual,
//     uploaded backup of the kinds the user chose on Dispatch's pool; each progress text reaches
//     the panel through the main queue. The run ends when the manager's call has returned, so the
//     loop cannot end before the dispatched run has begun;
//  7. the result dialog shows the rows of this run when it began and left some; a run that was
//     refused (a cleanup started meanwhile) shows nothing, never an earlier run's rows.
// The manager clears inBackupFlag at every end of its call; a run stopped before it was handed to
// the manager releases the claim itself.
//
// Stop on the panel, once confirmed, cancels this run's backup and no other
// (BackupManager::cancelRun()): a Stop before the worker began starts no backup at all, one before
// the manager accepted the run ends it before any work, and one that comes after the manager's
// run has ended reaches no later backup. A quit stops the run the same way
// (runCycle().stopForQuit()) and waits while runCycle().running().
//
// Thread safety: backupNowButtonAction(), runCycle() and the dialog controllers on the main
// thread, which must be Qt's (ModalRun.h); the worker and the handlers it posts hold only the run's
// shared pass and the progress panel, never the run itself.
#pragma once

#include <memory>

#include "ProgressWinController.h"
#include "ResultWinController.h"
#include "SettingsRunCycle.h"

namespace kc {

struct DelegateState;

class ManualBackupRun : public std::enable_shared_from_this<ManualBackupRun> {
 public:
  static std::shared_ptr<ManualBackupRun> make(std::shared_ptr<DelegateState> state);

  // The Backup Now button.
  void backupNowButtonAction();
  // running() from the claim of inBackupFlag until the worker has ended; stopForQuit() stops the
  // run as a confirmed Stop does.
  SettingsRunCycle& runCycle() { return cycle_; }

  ProgressWinController& backupProgressWinController() { return *cycle_.progress(); }
  ResultWinController& backupResultWinController() { return result_; }

 private:
  struct PassKey {};

 public:
  ManualBackupRun(PassKey, std::shared_ptr<DelegateState> state) : state_(std::move(state)) {}

 private:
  // Claims inBackupFlag; false (after the alert) while a backup holds it.
  static bool claimBackupFlag();
  // Runs the claimed backup under the progress panel; the rows of the run, empty when it left
  // none or never began.
  QList<BackupResult> runUnderProgress();

  const std::shared_ptr<DelegateState> state_;
  SettingsRunCycle cycle_{WorkKind::Backup, QStringLiteral("backupStopConfirmMessage")};
  ResultWinController result_;
};

}  // namespace kc
