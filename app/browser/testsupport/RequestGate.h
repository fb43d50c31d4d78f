// A gate at the fake storage service for the requests of one operation: each one waits there,
// counted, until the test lets it through (one at a time, or all from then on). It records the
// most requests that ever waited at once, which is the most clients that were at that step at
// once. The gate opens when it goes, so no serving thread stays blocked; the service keeps
// calling its observer, which then lets everything through.
//
// Thread safety: the observer runs on the service's threads; the verbs on the test's thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "MorvaneServer.h"

namespace kc::testing {

class RequestGate {
 public:
  // Long enough for a client on a loaded machine; a hang fails the test.
  static constexpr std::chrono::seconds kPatience{60};

  RequestGate(fakecloud::MorvaneServer& server, std::string operation) {
    server.OnRequest([state = state_, operation = std::move(operation)](const std::string& asked) {
      if (asked != operation) return;
      std::unique_lock lock(state->mutex);
      ++state->waiting;
      state->most = std::max(state->most, state->waiting);
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->open || state->passes > 0; });
      if (!state->open) --state->passes;
      --state->waiting;
      state->changed.notify_all();
    });
  }
  ~RequestGate() { open(); }
  RequestGate(const RequestGate&) = delete;
  RequestGate& operator=(const RequestGate&) = delete;

  // Every request goes through from now on.
  void open() {
    std::lock_guard lock(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
  }
  // One waiting request (or the next to come) goes through.
  void letOneThrough() {
    std::lock_guard lock(state_->mutex);
    ++state_->passes;
    state_->changed.notify_all();
  }
  // Waits until at least `count` requests wait at the gate and no pass is left unused; false after
  // kPatience.
  bool waitUntilWaiting(int count) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, kPatience,
                                    [&] { return state_->waiting >= count && state_->passes == 0; });
  }
  int waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiting;
  }
  int most() const {
    std::lock_guard lock(state_->mutex);
    return state_->most;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;    // guarded by mutex
    int most = 0;       // guarded by mutex
    int passes = 0;     // guarded by mutex
    bool open = false;  // guarded by mutex
  };
  const std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kc::testing
