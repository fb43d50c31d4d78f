#include "BandwidthLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace kc {
namespace {

// A limiter over a fake clock and byte counters, recording every pause decision per direction.
class LimiterFixture : public ::testing::Test {
 protected:
  BandwidthLimiter make(bool limitsEnabled, BandLimit upLimit, BandLimit downLimit) {
    return BandwidthLimiter(
        limitsEnabled, {upLimit, &uploaded, [this](bool p) { uploadPauses.push_back(p); }},
        {downLimit, &downloaded, [this](bool p) { downloadPauses.push_back(p); }}, [this] { return now; },
        [this] { return mayPause; });
  }

  double now = 10;
  bool mayPause = true;
  std::atomic<quint64> uploaded = 0;
  std::atomic<quint64> downloaded = 0;
  std::vector<bool> uploadPauses;
  std::vector<bool> downloadPauses;
};

TEST_F(LimiterFixture, PausesOnlyAboveTheAverageLimit) {
  BandwidthLimiter limiter = make(true, {true, 100}, {true, 100});
  uploaded = 101 * 1024 * 10;    // 101 KiB/s over 10 s
  downloaded = 100 * 1024 * 10;  // exactly the limit
  limiter.step();
  EXPECT_EQ(uploadPauses, std::vector<bool>{true});
  EXPECT_EQ(downloadPauses, std::vector<bool>{false});

  now = 10.1;  // the average falls back to the limit: resumed
  uploaded = quint64(100 * 1024 * 10.1);
  limiter.step();
  EXPECT_EQ(uploadPauses, (std::vector<bool>{true, false}));
}

TEST_F(LimiterFixture, CancelOrOfflineResumesEverything) {
  BandwidthLimiter limiter = make(true, {true, 1}, {true, 1});
  uploaded = downloaded = 1 << 30;
  mayPause = false;
  limiter.step();
  EXPECT_EQ(uploadPauses, std::vector<bool>{false});
  EXPECT_EQ(downloadPauses, std::vector<bool>{false});
}

TEST_F(LimiterFixture, DisabledLimitsTouchNoPauseFlag) {
  uploaded = downloaded = 1 << 30;
  make(false, {true, 1}, {true, 1}).step();
  make(true, {false, 1}, {false, 1}).step();
  EXPECT_TRUE(uploadPauses.empty());
  EXPECT_TRUE(downloadPauses.empty());
}

TEST_F(LimiterFixture, RunStepsUntilStopped) {
  BandwidthLimiter limiter = make(true, {true, 100}, {false, 0});
  int sleeps = 0;
  limiter.run([&] {
    now += 0.1;
    if (++sleeps == 3) limiter.stop();
  });
  EXPECT_EQ(uploadPauses.size(), 3u);
}

// An upload of `total` bytes in steps of `stepBytes` at a line speed far above the limit, against
// the limiter's decisions on a clock the test moves: the transfer tells the limiter of each step
// and looks at its pause before every step, as the backends' loops do, while the progress count
// and the periodic decision follow every 0.1 s. The average rate of the whole upload, KiB/s.
double simulatedUploadRate(quint64 total, quint64 stepBytes, qint64 limitKiB) {
  constexpr double kLineBytesPerSecond = 200e6;
  constexpr double kDecisionPeriod = 0.1;
  double now = 0;
  quint64 sent = 0;
  std::atomic<quint64> reported = 0, downloaded = 0;
  bool paused = false;
  BandwidthLimiter limiter(
      true, {{true, limitKiB}, &reported, [&paused](bool p) { paused = p; }},
      {{false, 0}, &downloaded, [](bool) {}}, [&now] { return now; }, [] { return true; });
  double nextDecision = kDecisionPeriod;
  const auto advance = [&](double seconds) {
    now += seconds;
    for (; nextDecision <= now; nextDecision += kDecisionPeriod) {
      reported = sent;
      limiter.step();
    }
  };
  using Direction = BandwidthLimiter::Direction;
  while (sent < total) {
    limiter.stepped(Direction::Upload, 0);
    while (paused) advance(kDecisionPeriod);
    const quint64 step = std::min(stepBytes, total - sent);
    advance(double(step) / kLineBytesPerSecond);
    sent += step;
    limiter.stepped(Direction::Upload, step);
  }
  return double(sent) / 1024.0 / now;
}

TEST(BandwidthLimiterSteps, AnUploadAveragesItsLimitWithinATenthWhateverItsStep) {
  constexpr quint64 k16MiB = 16 << 20;
  constexpr qint64 kLimit = 512;
  for (const quint64 step : {quint64(64 << 10), quint64(256 << 10), quint64(1 << 20)}) {
    const double rate = simulatedUploadRate(k16MiB, step, kLimit);
    EXPECT_GE(rate, kLimit * 0.9) << step << "-byte steps";
    EXPECT_LE(rate, kLimit * 1.1) << step << "-byte steps";
  }
}

}  // namespace
}  // namespace kc
