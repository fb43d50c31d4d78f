// The bandwidth limit of a sync run: every 0.1 s it compares the average rate of each direction
// since the run started with the user's limit (KiB per second) and pauses or resumes that
// direction's transfers. Averaging over the whole run means a paused transfer resumes once the
// average has fallen to the limit.
//
// step() makes one decision; run() repeats it until stop(). The clock and the sleep are given so
// that tests drive time themselves.
//
// The progress counters lag by up to 0.1 s, and a fast transfer moves many steps in that time.
// So transfers that go in steps also report each step through stepped(), which counts its bytes
// exactly and decides again at once: a transfer that looks at its pause flag before every step
// then overshoots the limit by at most its last step.
//
// Thread safety: run() on one thread; stop() and stepped() from any thread. The byte counters are
// read as atomics; decisions are made one at a time under decisionMutex_, and the pause callbacks
// are called on the thread that made the decision.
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
  const std::atomic<quint64>* transferred = nullptr;  // as the progress reports count it
  std::function<void(bool paused)> setPaused;         // reaches every transfer of the direction now running
};

class BandwidthLimiter {
 public:
  // `limitsEnabled` false (the account's "band_limitation" is "disable"): the user's limits are
  // ignored and no pause flag is touched. `mayPause` false (cancelled or offline) resumes
  // everything, so that a paused transfer can see its cancel.
  BandwidthLimiter(bool limitsEnabled, BandwidthDirection upload, BandwidthDirection download,
                   std::function<double()> elapsedSeconds, std::function<bool()> mayPause);

  enum class Direction { Upload, Download };

  void step();
  // A transfer of the direction moved `bytes` in one step, or is about to take one (0): the
  // direction's pause is decided again now.
  void stepped(Direction direction, quint64 bytes);
  // Decides every 0.1 s until stop(), which also ends the wait in progress.
  void run();
  void run(const std::function<void()>& sleepTenthOfASecond);
  void stop();

 private:
  struct Counted {
    const BandwidthDirection& direction;
    std::atomic<quint64>& stepped;
  };
  Counted counted(Direction direction);
  void decide(const Counted& counted, double elapsed, bool mayPause);

  const bool limitsEnabled_;
  const BandwidthDirection upload_;
  const BandwidthDirection download_;
  const std::function<double()> elapsedSeconds_;
  const std::function<bool()> mayPause_;
  std::atomic<quint64> uploadStepped_ = 0;    // bytes the upload steps reported
  std::atomic<quint64> downloadStepped_ = 0;  // bytes the download steps reported
  std::mutex decisionMutex_;                  // one decision at a time, so the latest one stands
  std::atomic<bool> stopFlag_ = false;
  std::mutex stopMutex_;  // with stopped_, wakes run() when stop() comes
  std::condition_variable stopped_;
};

}  // namespace kc
