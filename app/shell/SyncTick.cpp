/*
 * Turns a timer tick into at most one sync start: run() picks the case, and loginAndSync() makes
 * the starts that need a login first.
 */
#include "SyncTick.h"

#include "SyncManager.h"
#include "UserDefaults.h"

namespace kc {

SyncTick::SyncTick(PeriodicLogin& login, TimerClock clock) : login_(login), now_(std::move(clock)) {}

void SyncTick::run() {
  const QDateTime now = now_();
  SyncManager& sync = SyncManager::sharedInstance();
  if (!login_.isActive() || sync.isRunning()) return;
  // The failed login of an outage stopped the sync: that stop is not the user's.
  if (login_.syncStoppedByOutage()) {
    loginAndSync(now);
    return;
  }

  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (!syncLastDate_) {
    // Set even without a launch sync, so the interval counts from the first tick.
    syncLastDate_ = now;
    if (defaults.boolForKey("syncStartAtLaunch")) sync.sync();
    return;
  }
  const qint64 intervalMinutes = defaults.integerForKey("syncInterval");
  // With an interval of 60, a tick 3600 seconds after the last start still waits; one at 3601 goes
  // on.
  if (intervalMinutes == 0 || now <= syncLastDate_->addSecs(intervalMinutes * 60)) return;
  loginAndSync(now);
}

void SyncTick::loginAndSync(const QDateTime& now) {
  if (!login_.reloginOrStop()) return;
  // Moves only after a successful login, so a failed one does not restart the interval.
  syncLastDate_ = now;
  login_.syncResumed();
  SyncManager::sharedInstance().sync();
}

}  // namespace kc
