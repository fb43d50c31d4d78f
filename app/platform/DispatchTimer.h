// A repeating timer: the handler runs first after `firstDelay`, then every `interval`, until the
// timer is cancelled or destroyed. Runs never overlap: a run that is late because the previous
// one took long is made once, not caught up. Deadlines follow std::chrono::steady_clock.
//
// With Target::Background the handler runs on a background thread of the timer's own; with
// Target::Main it is posted to the main queue, and a tick is skipped while the previous posted
// run has not yet finished.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace kc {

class DispatchTimer {
 public:
  enum class Target { Background, Main };

  DispatchTimer(std::chrono::milliseconds firstDelay, std::chrono::milliseconds interval,
                std::function<void()> handler, Target target = Target::Background);
  // Cancels, and waits for a background run in progress unless called from the handler itself
  // (so do not destroy the timer on the main thread while its handler waits for the main queue).
  ~DispatchTimer();
  DispatchTimer(const DispatchTimer&) = delete;
  DispatchTimer& operator=(const DispatchTimer&) = delete;

  // No run starts after this returns; a run already under way finishes. Does not wait.
  // Thread-safe; may be called from the handler.
  void cancel();
  bool isCancelled() const;
  // Runs the handler at once, or as soon as the run under way ends; the runs due at the interval
  // keep their times. Several calls before that run make one. Thread-safe; does nothing once
  // cancelled.
  void fireNow();

 private:
  struct State;
  static void run(const std::shared_ptr<State>& state, std::chrono::milliseconds firstDelay,
                  std::chrono::milliseconds interval);
  static bool cancelled(State& state);
  static void tick(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace kc
