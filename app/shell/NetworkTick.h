// The network timer's tick: while there is a session (PeriodicLogin), tests whether the service
// is reachable, stores the answer as the delegate's onlineFlag and shows it on the main thread in
// every open cloud file window and in the status item. A login that reached the service while
// the last check said offline shows online at once (serviceReached), so that a sync started right
// after it does not read the stale offline answer as a stop.
//
// Thread safety: one tick at a time (the timer never overlaps itself); the windows and the
// status item are changed on the main thread.
#pragma once

#include <memory>

#include "DelegateState.h"
#include "PeriodicLogin.h"
#include "StatusDisplay.h"

namespace kc {

class NetworkTick {
 public:
  NetworkTick(PeriodicLogin& login, std::shared_ptr<DelegateState> state,
              std::shared_ptr<StatusDisplay> status);

  void run();
  // A login just reached the service: shows online unless the last check did already.
  void serviceReached();

 private:
  void storeOnlineState(bool online);

  PeriodicLogin& login_;
  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<StatusDisplay> status_;
};

}  // namespace kc
