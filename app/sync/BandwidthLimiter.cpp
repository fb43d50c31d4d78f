#include "BandwidthLimiter.h"

#include <chrono>

namespace kc {

BandwidthLimiter::BandwidthLimiter(bool limitsEnabled, BandwidthDirection upload, BandwidthDirection download,
                                   std::function<double()> elapsedSeconds, std::function<bool()> mayPause)
    : limitsEnabled_(limitsEnabled),
      upload_(std::move(upload)),
      download_(std::move(download)),
      elapsedSeconds_(std::move(elapsedSeconds)),
      mayPause_(std::move(mayPause)) {}

void BandwidthLimiter::decide(const BandwidthDirection& direction, double elapsed, bool mayPause) {
  if (!direction.limit.on) return;
  bool pause = false;
  if (mayPause && elapsed > 0) {
    pause = double(direction.transferred->load()) / elapsed / 1024.0 > double(direction.limit.kibPerSecond);
  }
  direction.setPaused(pause);
}

void BandwidthLimiter::step() {
  if (!limitsEnabled_) return;
  const double elapsed = elapsedSeconds_();
  const bool mayPause = mayPause_();
  decide(upload_, elapsed, mayPause);
  decide(download_, elapsed, mayPause);
}

void BandwidthLimiter::run() {
  run([this] {
    std::unique_lock lock(stopMutex_);
    stopped_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopFlag_.load(); });
  });
}

void BandwidthLimiter::stop() {
  {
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
