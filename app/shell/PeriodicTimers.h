// The five periodic timers that drive what happens without the user, each a DispatchTimer on a
// thread of its own that ticks first and then periodically by its TimerSchedule:
//   sync         SyncTick     folder sync runs (its start also starts the file-system watcher)
//   networkCheck NetworkTick  the connectivity check, shown in the windows and the status item; its
//                             timer ticks at the retry pace and the tick checks when due
//   updateCheck  UpdateTick   the client update check
//   dailyCheck   DailyCheck   contract, pending messages, trash expiry
//   backup       BackupTick   the automatic settings backup
// A timer never overlaps itself and merges ticks that fell due while it ran; different timers
// may tick at the same time. The sync, daily and backup ticks share one PeriodicLogin. Once
// started a timer runs until stopAll() or the object's end; start-up decides which ones start,
// and restartAll() starts again those that were running (after a logout's new login).
//
// Tests give short periods or call a tick's run() themselves, with a clock of their own.
//
// Thread safety: start(), stopAll(), restartAll() and checkNetworkNow() on the main thread. The destructor
// stops the timers and joins their threads, waiting for a tick that runs, which may take long (the backup
// tick runs a backup inline) or wait for the main thread itself (a main-thread call, the fatal alert):
// destroying the timers on the main thread while a tick may still run can therefore block for good. The
// application ends the process through ProcessExit without destroying them; tests destroy them once their
// ticks are done.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "BackupTick.h"
#include "ClientUpdate.h"
#include "DailyCheck.h"
#include "DelegateState.h"
#include "DesktopMessageDisplay.h"
#include "DispatchTimer.h"
#include "NetworkTick.h"
#include "PeriodicLogin.h"
#include "ShellFeatures.h"
#include "StatusDisplay.h"
#include "SyncTick.h"
#include "TimerSchedule.h"
#include "UpdateTick.h"

namespace kc {

class PeriodicTimers {
 public:
  PeriodicTimers(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
                 std::shared_ptr<DesktopMessageDisplay> messages, std::shared_ptr<ClientUpdate> update,
                 TimerSchedule schedule = {}, TimerClock clock = &QDateTime::currentDateTime);
  ~PeriodicTimers();
  PeriodicTimers(const PeriodicTimers&) = delete;
  PeriodicTimers& operator=(const PeriodicTimers&) = delete;

  // Starts the timer unless it runs already.
  void start(ShellTimer timer);
  bool isStarted(ShellTimer timer) const;
  // Stops every timer and the file-system watcher: no tick starts after it returns (one under
  // way finishes) and the watcher starts no sync. Does not wait for a tick.
  void stopAll();
  // Starts again each timer that stopAll() stopped, its next tick one period away, and the watcher
  // with the sync timer.
  void restartAll();
  // The network check runs now (or once the one under way ends) and then keeps its pace; nothing
  // while that timer is stopped or not started. `answered`, when given, gets the result on the
  // main thread once it is stored; false at once (posted) while the timer is not running.
  void checkNetworkNow(OnlineAnswer answered = {});

  PeriodicLogin& login() { return login_; }
  SyncTick& syncTick() { return syncTick_; }
  NetworkTick& networkTick() { return networkTick_; }
  UpdateTick& updateTick() { return updateTick_; }
  DailyCheck& dailyCheck() { return dailyCheck_; }
  BackupTick& backupTick() { return backupTick_; }

 private:
  void launch(ShellTimer timer, std::chrono::milliseconds firstDelay);
  std::function<void()> handlerOf(ShellTimer timer);

  const TimerSchedule schedule_;
  PeriodicLogin login_{[this] { networkTick_.serviceReached(); }};
  SyncTick syncTick_;
  NetworkTick networkTick_;
  UpdateTick updateTick_;
  DailyCheck dailyCheck_;
  BackupTick backupTick_;
  // Declared last: destroyed first, so no tick runs on a handler that is gone. A stopped timer
  // stays in timers_ (cancelled) until restartAll() retires it.
  std::map<ShellTimer, std::unique_ptr<DispatchTimer>> timers_;
  std::vector<std::unique_ptr<DispatchTimer>> retired_;
};

}  // namespace kc
