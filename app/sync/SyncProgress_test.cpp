#include "SyncProgress.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"

namespace kc {
namespace {

TEST(SyncProgressTest, Percentages) {
  EXPECT_EQ(progressPercent(0, 0), 100.0);
  EXPECT_EQ(progressPercent(5, 0), 100.0);
  EXPECT_EQ(progressPercent(0, 200), 0.0);
  EXPECT_EQ(progressPercent(50, 200), 25.0);
  EXPECT_EQ(progressPercent(300, 200), 100.0) << "the totals are estimates";
}

TEST(SyncProgressTest, RemainingSecondsAtTheAverageRate) {
  EXPECT_EQ(remainingSeconds(10, 0, 100), std::nullopt);
  EXPECT_EQ(remainingSeconds(10, 5, 0), std::nullopt);
  EXPECT_EQ(remainingSeconds(10, 25, 100), 30);
  EXPECT_EQ(remainingSeconds(10, 30, 100), 24) << "23.33 rounds up";
  EXPECT_EQ(remainingSeconds(10, 100, 100), 0);
}

TEST(SyncProgressTest, RemainingTexts) {
  const RemainingTexts texts{"Remaining:", "s", "min", "h"};
  const std::pair<qint64, QString> cases[] = {
      {0, "Remaining: 0 s"},       {59, "Remaining: 59 s"},       {60, "Remaining: 1min"},
      {3599, "Remaining: 59min"},  {3600, "Remaining: 1h"},       {3659, "Remaining: 1h"},
      {3720, "Remaining: 1h2min"}, {90061, "Remaining: 25h1min"},
  };
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(humanReadableRemaining(seconds, texts), text) << seconds;
}

}  // namespace
}  // namespace kc
