/*
 * Checks the progress figures with fixed inputs, passing elapsed time and words in as arguments,
 * so no clock, string table, window or queue takes part. The single functions come first, then the
 * display assembled from them. The transfer callback is not exercised here.
 */
#include "SyncProgress.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"

namespace kc {

// The test library finds this by argument-dependent lookup, so it stands in kc and not in the
// unnamed namespace below.
void PrintTo(const SyncProgressDisplay& shown, std::ostream* out) {
  *out << shown.percent << " \"" << shown.percentage.toStdString() << "\" \"" << shown.remaining.toStdString()
       << "\" \"" << shown.rate.toStdString() << '"';
}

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
  // A quarter done in 10 s means 40 s in all, so 30 remain.
  EXPECT_EQ(remainingSeconds(10, 25, 100), 30);
  EXPECT_EQ(remainingSeconds(10, 30, 100), 24) << "23.33 rounds up";
  EXPECT_EQ(remainingSeconds(10, 100, 100), 0);
}

TEST(SyncProgressTest, RemainingTexts) {
  const RemainingTexts texts{"Remaining:", "s", "min", "h"};
  // The values sit on both sides of each change of unit: 59 and 60, 3599 and 3600. At 3659 the 59
  // odd seconds are dropped.
  const std::pair<qint64, QString> cases[] = {
      {0, "Remaining: 0 s"},       {59, "Remaining: 59 s"},       {60, "Remaining: 1min"},
      {3599, "Remaining: 59min"},  {3600, "Remaining: 1h"},       {3659, "Remaining: 1h"},
      {3720, "Remaining: 1h2min"}, {90061, "Remaining: 25h1min"},
  };
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(humanReadableRemaining(seconds, texts), text) << seconds;
}

TEST(SyncProgressTest, WhatTheWindowShows) {
  const RemainingTexts texts{"Remaining:", "s", "min", "h"};
  struct Case {
    quint64 transferred, total;
    double elapsed;
    SyncProgressDisplay shown;
  };
  // 3 of 4 MB in 1 s leaves 1 / 0.75 - 1 = 0.33 s, shown as 1. The last row overshoots its total:
  // percentage and time are clamped, while the rate still counts all 2000 bytes over 4 s.
  const Case cases[] = {
      {0, 1000, 3, {0, "0%", "", ""}},  // nothing moved yet: no estimate
      {0, 0, 3, {100, "100%", "", ""}},
      {250, 1000, 10, {25, "25%", "Remaining: 30 s", "25 Bytes/s"}},
      {3 * 1024 * 1024, 4 * 1024 * 1024, 1, {75, "75%", "Remaining: 1 s", "3.0 MB/s"}},
      {2000, 1000, 4, {100, "100%", "Remaining: 0 s", "500 Bytes/s"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progressDisplay(c.transferred, c.total, c.elapsed, texts, "/s"), c.shown)
        << c.transferred << " of " << c.total;
}

}  // namespace
}  // namespace kc
