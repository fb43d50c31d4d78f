/*
 * Starts a backup by hand in two stages. The main thread first asks its questions and claims the
 * manager's flag; then cycle_ runs the worker under the progress panel. A shared Pass carries the
 * stop request to the worker and the rows back. Once the flag is claimed, each way out has to
 * release it, either through the manager or through releaseBackupFlag().
 */
#include "ManualBackupRun.h"

#include "Alerts.h"
#include "AppLog.h"
#include "CleanupManager.h"
#include "DelegateState.h"
#include "ModalRun.h"
#include "UserDefaults.h"
#include "adapters/KCApplication.h"
#include "backup/BackupManager.h"

namespace kc {
namespace {

// One run's Stop and rows, shared by the main thread and the worker.
struct Pass {
  // Exists from the moment the pass is made, so a Stop can be recorded before the worker has
  // started.
  const std::shared_ptr<BackupRunStop> backupStop = std::make_shared<BackupRunStop>();
  std::optional<QList<BackupResult>> results;  // set by the worker before its end
};

// Takes the same lock as claimBackupFlag(), so a claim sees the flag either held or free.
void releaseBackupFlag() {
  BackupManager& manager = BackupManager::sharedInstance();
  std::lock_guard lock(manager.backupLock());
  manager.setInBackupFlag(false);
}

}  // namespace

// std::make_shared needs a public constructor; the private PassKey type marks that constructor as
// meant for this function.
std::shared_ptr<ManualBackupRun> ManualBackupRun::make(std::shared_ptr<DelegateState> state) {
  return std::make_shared<ManualBackupRun>(PassKey{}, std::move(state));
}

void ManualBackupRun::backupNowButtonAction() {
  // A second press during a run is ignored without an alert.
  if (cycle_.running()) return;
  if (!state_->onlineFlag) {
    KC_LOG("M-99998", "offline");
    Alerts::show("errorDialogTitle", "offlineErrorMessage", "ok");
    return;
  }
  if (CleanupManager::sharedInstance().isCleanupProc()) {
    KC_LOG("M-70002", "Failed:Backup Break for Cleanup Running");
    Alerts::show("errorDialogTitle", "backupForCleanupErrorMessageText", "ok");
    return;
  }
  if (Alerts::show("confirmDialogTitle", "backupConfirmMessage", "yes", "no") != Alerts::kDefaultButton)
    return;
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (defaults.boolForKey("backupMail") != defaults.boolForKey("backupAddressbook") &&
      KCApplication::thunderbirdInstalled() &&
      Alerts::show("confirmDialogTitle", "backupDuplicateWarningMessageText", "yes", "no") !=
          Alerts::kDefaultButton)
    return;
  // Claimed only after the last question, so an answer of "no" has nothing to release.
  if (!claimBackupFlag()) return;

  // Emptied before the run, so that a run without rows does not leave those of an earlier one
  // behind.
  result_.setResultList({});
  const QList<BackupResult> rows = runUnderProgress();
  if (rows.isEmpty()) return;
  result_.setResultList(rows);
  result_.showDialog();
}

// Tests and sets the flag under one lock, so two callers cannot both claim it. The lock is
// released before the alert, which waits for the user; holding it there would block a running
// backup from clearing its flag.
bool ManualBackupRun::claimBackupFlag() {
  BackupManager& manager = BackupManager::sharedInstance();
  {
    std::lock_guard lock(manager.backupLock());
    if (!manager.inBackupFlag()) {
      manager.setInBackupFlag(true);
      return true;
    }
  }
  Alerts::show("confirmDialogTitle", "backupRunningConfirmMessage", "ok");
  return false;
}

QList<BackupResult> ManualBackupRun::runUnderProgress() {
  const auto pass = std::make_shared<Pass>();
  const auto work = [pass, progress = cycle_.progress()](const std::shared_ptr<ModalRun>& modal) {
    // The manager is not called on this path and so cannot clear the flag. The results stay unset,
    // which the caller sees as no rows.
    if (pass->backupStop->requested()) {
      releaseBackupFlag();
      return;
    }
    pass->results = BackupManager::sharedInstance().backupWithCallback(
        [modal, progress](const QString& text) {
          // The text is captured by value because the posted handler may run after this callback
          // has returned.
          modal->post([progress, text] { progress->setProgressText(text); });
        },
        std::nullopt, std::nullopt, false, false, pass->backupStop);
  };
  const bool ran = cycle_.run(
      {.name = QStringLiteral("backupProgressWindow"), .shown = {.busy = true}, .work = work, .stop = [pass] {
         BackupManager::sharedInstance().cancelRun(pass->backupStop);
       }});
  // The manager clears the flag at every end of its call; a run it never got, here.
  if (!ran) releaseBackupFlag();
  // Unset results become an empty list, on which backupNowButtonAction() returns without a result
  // dialog.
  return pass->results.value_or(QList<BackupResult>());
}

}  // namespace kc
