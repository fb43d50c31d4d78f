#include "BandwidthLimiter.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kc
