// The update timer's tick: unless an update check or an update runs (the delegate's
// updateStatus), runs the client update check on the timer's thread, so that its waits for the
// service leave the main thread alone; the check holds and clears updateStatus itself. It does not
// depend on the login.
//
// Thread safety: one tick at a time (the timer never overlaps itself), off the main thread; the
// check's question runs on the main thread, which the tick waits for.
#pragma once

#include <memory>

#include "ClientUpdate.h"
#include "DelegateState.h"

namespace kc {

class UpdateTick {
 public:
  UpdateTick(std::shared_ptr<DelegateState> state, std::shared_ptr<ClientUpdate> update);

  void run();

 private:
  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<ClientUpdate> update_;
};

}  // namespace kc
