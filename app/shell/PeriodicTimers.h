// The five periodic timers that drive what happens without the user, each a DispatchTimer on a
// thread of its own that ticks first and then periodically by its TimerSchedule:
//   sync         SyncTick     folder sync runs (its start also starts the file-system watcher)
//   networkCheck NetworkTick  the connectivity check, shown in the windows and the status item
//   updateCheck  UpdateTick   the client update check
//   dailyCheck   DailyCheck   contract, pending messages, trash expiry
//   backup       BackupTick   the automatic settings backup
// A timer never overlaps itself and merges ticks that fell due while it ran; different timers
// may tick at the same time. The sync, daily and backup ticks share one PeriodicLogin. Once
// started a timer runs until the object is destroyed; start-up decides which ones start.
//
// Tests give short periods or call a tick's run() themselves, with a clock of their own.
//
// Thread safety: start() on the main thread. The destructor stops the timers and joins their
// threads, waiting for a tick that runs, which may take long (the backup tick runs a backup inline)
// or wait for the main thread itself (a main-thread call, the fatal alert): destroying the timers
// on the main thread while a tick may still run can therefore block for good. The application ends
// the process through ProcessExit without destroying them; tests destroy them once their ticks
// are done.
#pragma once

#include <map>
#include <memory>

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
  bool isStarted(ShellTimer timer) const { return timers_.contains(timer); }

  PeriodicLogin& login() { return login_; }
  SyncTick& syncTick() { return syncTick_; }
  NetworkTick& networkTick() { return networkTick_; }
  UpdateTick& updateTick() { return updateTick_; }
  DailyCheck& dailyCheck() { return dailyCheck_; }
  BackupTick& backupTick() { return backupTick_; }

 private:
  std::function<void()> handlerOf(ShellTimer timer);

  const TimerSchedule schedule_;
  PeriodicLogin login_{[this] { networkTick_.serviceReached(); }};
  SyncTick syncTick_;
  NetworkTick networkTick_;
  UpdateTick updateTick_;
  DailyCheck dailyCheck_;
  BackupTick backupTick_;
  // Declared last: destroyed first, so no tick runs on a handler that is gone.
  std::map<ShellTimer, std::unique_ptr<DispatchTimer>> timers_;
};

}  // namespace kc
