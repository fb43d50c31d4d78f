// The backup timer's tick: while automatic backups are on (the user default "backupFlag") and
// there is a session (PeriodicLogin), claims the backup under the backup manager's lock (its
// in-backup flag, only while no backup, import or restore holds its own) when one is due: at
// once when none was ever made, else 24 hours after "lastBackupDate" (the preference
// "backupInterval" does not change that). A backup after an earlier one, or after an outage,
// logs in again first, and a failed login gives the claim back. Then "lastBackupDate" moves to
// now and the backup runs inside the tick; the backup manager clears the claim when it ends.
//
// The lock is held only for the claim, never across the login, so that an import or a restore
// that tests the flags is never kept waiting for the network; it finds the backup claimed.
//
// Thread safety: one tick at a time (the timer never overlaps itself); the flags are tested and
// set under BackupManager::backupLock().
#pragma once

#include "PeriodicLogin.h"
#include "TimerSchedule.h"

namespace kc {

class BackupTick {
 public:
  static constexpr qint64 kBackupPeriodSeconds = 86'400;

  BackupTick(PeriodicLogin& login, TimerClock clock);

  void run();

 private:
  // True when a backup is due and the flags were free; the in-backup flag is then set.
  bool claim(const QDateTime& now, const QDateTime& lastBackupDate);
  void release();

  PeriodicLogin& login_;
  const TimerClock now_;
};

}  // namespace kc
