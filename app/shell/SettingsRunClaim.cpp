/*
 * Ties a run's in-progress flag to the lifetime of a claim object.
 */
#include "SettingsRunClaim.h"

#include "Alerts.h"

namespace kc {

std::unique_ptr<SettingsRunClaim> SettingsRunClaim::claim(FlagSetter setFlag) {
  BackupManager& backup = BackupManager::sharedInstance();
  {
    // Test and set share one lock, so no backup taking it can start between them; the block ends
    // before the alert, which would otherwise hold the lock while it waits.
    std::lock_guard lock(backup.backupLock());
    if (!backup.inBackupFlag()) {
      (backup.*setFlag)(true);
      return std::unique_ptr<SettingsRunClaim>(new SettingsRunClaim(setFlag));
    }
  }
  Alerts::show("confirmDialogTitle", "backupRunningConfirmMessage", "ok");
  return nullptr;
}

SettingsRunClaim::~SettingsRunClaim() {
  BackupManager& backup = BackupManager::sharedInstance();
  std::lock_guard lock(backup.backupLock());
  (backup.*setFlag_)(false);
}

}  // namespace kc
