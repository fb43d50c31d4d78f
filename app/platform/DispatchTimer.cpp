/*
 * Calls a handler repeatedly from a thread of its own, either on that thread or through the main
 * queue. The thread sleeps until the next deadline; cancelling or firing early sets a flag in the
 * shared state and wakes it. Cancellation is checked again just before the handler runs.
 */
#include "DispatchTimer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "Dispatch.h"

namespace kc {

// Shared with the timer thread, so that a timer destroyed from its own handler leaves the thread
// something valid to finish with.
struct DispatchTimer::State {
  std::function<void()> handler;
  Target target;
  std::mutex mutex;
  std::condition_variable changed;
  // This flag and dueNow are guarded by mutex.
  bool cancelled = false;
  bool dueNow = false;
  std::atomic<bool> mainRunPending{false};
};

DispatchTimer::DispatchTimer(std::chrono::milliseconds firstDelay, std::chrono::milliseconds interval,
                             std::function<void()> handler, Target target)
    : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  state_->target = target;
  // The thread captures the state and not `this`, so it never touches a destroyed timer.
  thread_ = std::thread([state = state_, firstDelay, interval] { run(state, firstDelay, interval); });
}

DispatchTimer::~DispatchTimer() {
  cancel();
  // A thread cannot join itself; detached, it finishes the handler and returns at its next check.
  if (std::this_thread::get_id() == thread_.get_id())
    thread_.detach();
  else
    thread_.join();
}

void DispatchTimer::cancel() {
  {
    std::lock_guard lock(state_->mutex);
    // Set under the mutex so that the wake-up cannot slip between the thread's check and its wait.
    state_->cancelled = true;
  }
  state_->changed.notify_all();
}

void DispatchTimer::fireNow() {
  {
    std::lock_guard lock(state_->mutex);
    state_->dueNow = true;
  }
  state_->changed.notify_all();
}

bool DispatchTimer::isCancelled() const { return cancelled(*state_); }

bool DispatchTimer::cancelled(State& state) {
  std::lock_guard lock(state.mutex);
  return state.cancelled;
}

void DispatchTimer::run(const std::shared_ptr<State>& state, std::chrono::milliseconds firstDelay,
                        std::chrono::milliseconds interval) {
  auto deadline = std::chrono::steady_clock::now() + firstDelay;
  for (;;) {
    bool early = false;
    {
      std::unique_lock lock(state->mutex);
      state->changed.wait_until(lock, deadline, [&] { return state->cancelled || state->dueNow; });
      if (state->cancelled) return;
      // Several fireNow() calls before this point merge into one tick; one made during the tick
      // causes another.
      early = std::exchange(state->dueNow, false);
    }
    tick(state);
    const auto now = std::chrono::steady_clock::now();
    // An early tick leaves the schedule alone: with a deadline at 10 s, firing at 3 s ticks then
    // and again at 10 s.
    if (early && now < deadline) continue;
    deadline += interval;
    // Missed ticks are dropped: with a 10 s interval and a deadline at 10 s, a tick ending at 35 s
    // moves the next to 45 s, not 20 s.
    if (deadline <= now) deadline = now + interval;
  }
}

void DispatchTimer::tick(const std::shared_ptr<State>& state) {
  if (state->target == Target::Background) {
    if (!cancelled(*state)) state->handler();
    return;
  }
  // While a posted run is waiting or running, further ticks are dropped instead of piling up on a
  // busy main thread.
  if (state->mainRunPending.exchange(true)) return;
  Dispatch::mainAsync([state] {
    if (!cancelled(*state)) state->handler();
    state->mainRunPending = false;
  });
}

}  // namespace kc
