// The bandwidth limit of a sync run: every 0.1 s it compares the average rate of each direction
// since the run started with the user's limit (KiB per second) and pauses or resumes that
// direction's transfers. Averaging over the whole run means a paused transfer resumes once the
// average has fallen to the limit.
//
// step() makes one decision; run() repeats it until stop(). The clock and the sleep are given so
// that tests drive time themselves.
//
// Thread safety: run() on one thread; stop() from any thread. The byte counters are read as
// atomics; the pause callbacks are called on run()'s thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <QtGlobal>

namespace kc {

struct BandLimit {
  bool on = false;
  qint64 kibPerSecond = 0;
};

struct BandwidthDirection {
  BandLimit limit;
  const std::atomic<quint64>* transferred = nullptr;
  std::function<void(bool paused)> setPaused;  // reaches every transfer of the direction now running
};

class BandwidthLimiter {
 public:
  // `limitsEnabled` false (the account's "band_limitation" is "disable"): the user's limits are
  // ignored and no pause flag is touched. `mayPause` false (cancelled or offline) resumes
  // everything, so that a paused transfer can see its cancel.
  BandwidthLimiter(bool limitsEnabled, BandwidthDirection upload, BandwidthDirection download,
                   std::function<double()> elapsedSeconds, std::function<bool()> mayPause);

  void step();
  // Decides every 0.1 s until stop(), which also ends the wait in progress.
  void run();
  void run(const std::function<void()>& sleepTenthOfASecond);
  void stop();

 private:
  void decide(const BandwidthDirection& direction, double elapsed, bool mayPause);

  const bool limitsEnabled_;
  const BandwidthDirection upload_;
  const BandwidthDirection download_;
  const std::function<double()> elapsedSeconds_;
  const std::function<bool()> mayPause_;
  std::atomic<bool> stopFlag_ = false;
  std::mutex stopMutex_;  // with stopped_, wakes run() when stop() comes
  std::condition_variable stopped_;
};

}  // namespace kc
