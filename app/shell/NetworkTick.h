// The network timer's tick: while there is a session (PeriodicLogin), tests whether the service
// is reachable, stores the answer as the delegate's onlineFlag and shows it on the main thread in
// every open cloud file window and in the status item. A login that reached the service while
// the last check said offline shows online at once (serviceReached), so that a sync started right
// after it does not read the stale offline answer as a stop.
//
// The timer calls tick() often (every firstRetry); tick() checks when the pace says so: online,
// once a period; offline, again after firstRetry, then after twice the last wait each time, up to
// the period, so that a service that is back after an outage is seen within seconds. checkSoon()
// has the next tick check whatever the pace says, and may ask for the answer: it comes on the main
// thread after the online state is stored and posted to the windows (without a session, the
// stored state at once).
//
// Thread safety: run() and tick() one at a time (the timer never overlaps itself; tests call run()
// on their thread instead); checkSoon() and serviceReached() from any thread. The windows and the
// status item are changed on the main thread.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include <QList>

#include "DelegateState.h"
#include "OnlineGuard.h"
#include "PeriodicLogin.h"
#include "StatusDisplay.h"
#include "TimerSchedule.h"

namespace kc {

class NetworkTick {
 public:
  NetworkTick(PeriodicLogin& login, std::shared_ptr<DelegateState> state,
              std::shared_ptr<StatusDisplay> status, NetworkPace pace = {});

  // Checks now (unless there is no session) and sets the pace from the answer.
  void run();
  // The timer's tick: run() when the pace says a check is due, or checkSoon() asked for one.
  void tick();
  void checkSoon(OnlineAnswer answered = {});
  // A login just reached the service: shows online unless the last check did already.
  void serviceReached();

 private:
  void storeOnlineState(bool online);
  void paceAfter(bool online);
  // Posts the answer to everyone who asked for one so far.
  void answerWaiters(bool online);

  PeriodicLogin& login_;
  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<StatusDisplay> status_;
  const NetworkPace pace_;
  std::mutex paceMutex_;
  std::chrono::steady_clock::time_point nextCheck_;  // guarded by paceMutex_; due at once at first
  std::chrono::milliseconds retryWait_;              // guarded by paceMutex_
  bool asked_ = false;                               // guarded by paceMutex_
  QList<OnlineAnswer> waiters_;                      // guarded by paceMutex_
};

}  // namespace kc
