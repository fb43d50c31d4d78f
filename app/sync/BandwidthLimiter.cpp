/*
 * Turns byte counts and elapsed time into pause or resume calls for the two transfer directions.
 * The periodic step() and the per-transfer stepped() both end in decide(), and both read the clock
 * under decisionMutex_, so a later decision never rests on an earlier reading. run() loops until
 * stop() sets its flag, which is not cleared again here.
 */
#include "BandwidthLimiter.h"

#include <algorithm>
#include <chrono>

namespace kc {

BandwidthLimiter::BandwidthLimiter(bool limitsEnabled, BandwidthDirection upload, BandwidthDirection download,
                                   std::function<double()> elapsedSeconds, std::function<bool()> mayPause)
    : limitsEnabled_(limitsEnabled),
      upload_(std::move(upload)),
      download_(std::move(download)),
      elapsedSeconds_(std::move(elapsedSeconds)),
      mayPause_(std::move(mayPause)) {}

BandwidthLimiter::Counted BandwidthLimiter::counted(Direction direction) {
  if (direction == Direction::Upload) return {upload_, uploadStepped_};
  return {download_, downloadStepped_};
}

// The two counts are of the same bytes; the reports lag, and a transfer that does not go in
// steps never reports one, so the larger count is the better one.
void BandwidthLimiter::decide(const Counted& counted, double elapsed, bool mayPause) {
  const BandwidthDirection& direction = counted.direction;
  if (!direction.limit.on) return;
  bool pause = false;
  // Without elapsed time there is no average to form; pause then stays false, which actively
  // resumes the direction.
  if (mayPause && elapsed > 0) {
    const quint64 transferred = std::max(direction.transferred->load(), counted.stepped.load());
    // The comparison is strict: over 10 s with a limit of 100, 1034240 bytes average 101 and
    // pause, while 1024000 average exactly 100 and run on.
    pause = double(transferred) / elapsed / 1024.0 > double(direction.limit.kibPerSecond);
  }
  direction.setPaused(pause);
}

void BandwidthLimiter::step() {
  if (!limitsEnabled_) return;
  std::lock_guard lock(decisionMutex_);
  const double elapsed = elapsedSeconds_();
  const bool mayPause = mayPause_();
  decide(counted(Direction::Upload), elapsed, mayPause);
  decide(counted(Direction::Download), elapsed, mayPause);
}

void BandwidthLimiter::stepped(Direction direction, quint64 bytes) {
  if (!limitsEnabled_) return;
  std::lock_guard lock(decisionMutex_);
  const Counted count = counted(direction);
  count.stepped += bytes;
  decide(count, elapsedSeconds_(), mayPause_());
}

void BandwidthLimiter::run() {
  run([this] {
    std::unique_lock lock(stopMutex_);
    stopped_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopFlag_.load(); });
  });
}

void BandwidthLimiter::stop() {
  {
    // Setting the flag under the lock keeps it from falling between the waiter's check and its
    // sleep, where the notification would be lost.
    std::lock_guard lock(stopMutex_);
    stopFlag_ = true;
  }
  stopped_.notify_all();
}

void BandwidthLimiter::run(const std::function<void()>& sleepTenthOfASecond) {
  while (!stopFlag_) {
    step();
    sleepTenthOfASecond();
  }
}

}  // namespace kc
