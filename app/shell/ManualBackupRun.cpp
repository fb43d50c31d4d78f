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

struct ManualBackupRun::Pass {
  // The confirmed Stop or the quit, on the main thread.
  void stop() { BackupManager::sharedInstance().cancelRun(backupStop); }

  const std::shared_ptr<BackupRunStop> backupStop = std::make_shared<BackupRunStop>();
  std::optional<QList<BackupResult>> results;  // set by the worker before its end
  std::atomic<bool> workEnded{false};          // the worker's last step
};

std::shared_ptr<ManualBackupRun> ManualBackupRun::make(std::shared_ptr<DelegateState> state) {
  return std::make_shared<ManualBackupRun>(PassKey{}, std::move(state));
}

bool ManualBackupRun::running() const { return currentPass_ && !currentPass_->workEnded; }

void ManualBackupRun::stopForQuit() {
  if (currentPass_) currentPass_->stop();
}

void ManualBackupRun::backupNowButtonAction() {
  if (currentPass_) return;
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
  if (!claimBackupFlag()) return;

  currentPass_ = std::make_shared<Pass>();
  result_.setResultList({});
  const QList<BackupResult> rows = runUnderProgress(currentPass_);
  currentPass_.reset();
  if (rows.isEmpty()) return;
  result_.setResultList(rows);
  result_.showDialog();
}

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

QList<BackupResult> ManualBackupRun::runUnderProgress(const std::shared_ptr<Pass>& pass) {
  progress_->prepare({.busy = true});
  const std::shared_ptr<ModalRun> modal = ModalRun::open(progress_, QStringLiteral("backupProgressWindow"));
  if (!modal) {
    BackupManager& manager = BackupManager::sharedInstance();
    std::lock_guard lock(manager.backupLock());
    manager.setInBackupFlag(false);
    pass->workEnded = true;
    return {};
  }
  const auto work = [modal, pass, progress = progress_] {
    BackupManager& manager = BackupManager::sharedInstance();
    if (pass->backupStop->requested()) {
      std::lock_guard lock(manager.backupLock());
      manager.setInBackupFlag(false);
    } else {
      pass->results = manager.backupWithCallback(
          [modal, progress](const QString& text) {
            modal->post([progress, text] { progress->setProgressText(text); });
          },
          std::nullopt, std::nullopt, false, false, pass->backupStop);
    }
    pass->workEnded = true;
  };
  modal->runPhase(work, [pass] { pass->stop(); });
  modal->close();
  return pass->results.value_or(QList<BackupResult>());
}

}  // namespace kc
