/*
 * Checks that the increments handed to the callback add up to the total, that none arrives after
 * complete() has returned, and that no thread or counter read happens without a callback. Reports
 * collects values from both the reporting thread and the test's thread, hence its mutex and
 * atomics.
 */
#include "ProgressReporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace kc {
namespace {

// The reports of one transfer, and whether one came after the reporter was stopped.
struct Reports {
  std::mutex mutex;
  std::vector<std::pair<int, quint64>> seen;
  std::atomic<bool> stopped{false};
  std::atomic<bool> late{false};

  TransferCallback callback() {
    return [this](int type, const QString& path, quint64 value) {
      EXPECT_EQ(path, "/cloud/f");
      if (stopped) late = true;
      std::lock_guard lock(mutex);
      seen.emplace_back(type, value);
    };
  }
  quint64 sum() {
    std::lock_guard lock(mutex);
    quint64 total = 0;
    for (const auto& [type, value] : seen) total += type == TransferType::kProgress ? value : 0;
    return total;
  }
};

TEST(ProgressReporter, ReportsAddUpToTheTotalAndNothingFollowsTheStop) {
  // With 300 reported by an earlier run, the new reports must add up to 700.
  for (const quint64 alreadyReported : {quint64{0}, quint64{300}}) {
    SCOPED_TRACE(alreadyReported);
    Reports reports;
    std::atomic<quint64> done{0};
    {
      ProgressReporter reporter(
          reports.callback(), "/cloud/f", [&done] { return done.load(); }, alreadyReported);
      // The loop usually ends before the first period does, so the number of reports is left open
      // and only their sum is checked.
      for (quint64 step = 1; step <= 10; ++step) done = step * 100;
      reporter.complete(1000);
      reports.stopped = true;
      EXPECT_EQ(reporter.reported(), 1000u);
    }
    EXPECT_EQ(reports.sum(), 1000u - alreadyReported) << "bytes reported before are not reported again";
    EXPECT_FALSE(reports.late);
  }
}

TEST(ProgressReporter, WithoutACallbackNothingRuns) {
  bool read = false;
  ProgressReporter reporter(nullptr, "/cloud/f", [&read] {
    read = true;
    return quint64{0};
  });
  // Must return although no thread was ever started to join.
  reporter.complete(10);
  EXPECT_FALSE(read);
  EXPECT_EQ(reporter.reported(), 0u);
}

}  // namespace
}  // namespace kc
