// The network timer's tick: while there is a session (PeriodicLogin), tests whether the service
// is reachable, stores the answer as the delegate's onlineFlag and shows it on the main thread in
// every open cloud file window and in the status item.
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

 private:
  PeriodicLogin& login_;
  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<StatusDisplay> status_;
};

}  // namespace kc
