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
  // The confirmed Stop, on the main thread.
  void stop() {
    stopped = true;
    BackupManager::sharedInstance().cancel();
  }
  // On the worker, at each progress text: a Stop the manager forgot because its run had not been
  // accepted yet is asked again.
  void confirmStop() {
    BackupManager& manager = BackupManager::sharedInstance();
    if (stopped && !manager.cancelFlag()) manager.cancel();
  }

  std::atomic<bool> stopped{false};
  std::optional<QList<BackupResult>> results;  // set by the worker before its end
};

std::shared_ptr<ManualBackupRun> ManualBackupRun::make(std::shared_ptr<DelegateState> state) {
  return std::make_shared<ManualBackupRun>(PassKey{}, std::move(state));
}

void ManualBackupRun::backupNowButtonAction() {
  if (running_) return;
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

  result_.setResultList({});
  running_ = true;
  const QList<BackupResult> rows = runUnderProgress();
  running_ = false;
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

QList<BackupResult> ManualBackupRun::runUnderProgress() {
  const auto pass = std::make_shared<Pass>();
  const std::shared_ptr<ModalRun> modal = ModalRun::open(progress_, QStringLiteral("backupProgressWindow"));
  if (!modal) {
    BackupManager& manager = BackupManager::sharedInstance();
    std::lock_guard lock(manager.backupLock());
    manager.setInBackupFlag(false);
    return {};
  }
  const auto work = [modal, pass, progress = progress_] {
    BackupManager& manager = BackupManager::sharedInstance();
    if (pass->stopped) {
      std::lock_guard lock(manager.backupLock());
      manager.setInBackupFlag(false);
      return;
    }
    const quint64 run = manager.runsBegun() + 1;
    manager.backupWithCallback(
        [modal, pass, progress](const QString& text) {
          pass->confirmStop();
          modal->post([progress, text] { progress->setProgressText(text); });
        },
        std::nullopt, std::nullopt, false, false);
    pass->results = manager.resultListOfRun(run);
  };
  modal->runPhase(work, [pass] { pass->stop(); });
  modal->close();
  return pass->results.value_or(QList<BackupResult>());
}

}  // namespace kc
