/*
 * Takes one timer tick from the cheap checks through the claim and an optional login to the backup
 * itself. Once claim() has succeeded, the flag must be cleared again: release() is handed to the
 * login for that, and after the login the backup manager takes over.
 */
#include "BackupTick.h"

#include "UserDefaults.h"
#include "backup/BackupManager.h"

namespace kc {

BackupTick::BackupTick(PeriodicLogin& login, TimerClock clock) : login_(login), now_(std::move(clock)) {}

void BackupTick::run() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (!defaults.boolForKey(QStringLiteral("backupFlag")) || !login_.isActive()) return;
  const QDateTime now = now_();
  const QDateTime lastBackupDate = defaults.dateForKey(QStringLiteral("lastBackupDate"));
  if (!claim(now, lastBackupDate)) return;

  const bool needsLogin = lastBackupDate.isValid() || login_.isInterrupted();
  if (needsLogin && !login_.reloginOrStop([this] { release(); })) return;
  // Stored before the backup starts and with the time read before the login, so the next period
  // counts from this tick however long either takes.
  defaults.setObject(now, QStringLiteral("lastBackupDate"));
  defaults.synchronize();
  BackupManager::sharedInstance().backupWithCallback({}, std::nullopt, std::nullopt, true, false);
}

bool BackupTick::claim(const QDateTime& now, const QDateTime& lastBackupDate) {
  BackupManager& backup = BackupManager::sharedInstance();
  std::lock_guard lock(backup.backupLock());
  if (backup.inBackupFlag() || backup.inImportFlag() || backup.inRestoreFlag()) return false;
  // Exactly 86,400 seconds after the last backup is still too early; the tick must come later than
  // that.
  if (lastBackupDate.isValid() && now <= lastBackupDate.addSecs(kBackupPeriodSeconds)) return false;
  backup.setInBackupFlag(true);
  return true;
}

void BackupTick::release() {
  BackupManager& backup = BackupManager::sharedInstance();
  std::lock_guard lock(backup.backupLock());
  backup.setInBackupFlag(false);
}

}  // namespace kc
