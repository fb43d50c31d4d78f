/*
 * Checks reading against one fixed instant, midnight of 1 January 2024 in UTC+9, and writing under
 * local zones that LocalZone sets for a scope. Reading must give the same instant in whatever zone
 * the test runs; writing must follow the zone. Expected instants are built in UTC, so they do not
 * depend on the machine's own zone.
 */
#include "DateText.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <ctime>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

// Fixes the local time zone for one test (POSIX TZ strings need no zone database).
class LocalZone {
 public:
  // Members are initialised before the body runs, so tzset() comes after TZ has been handed to
  // env_.
  explicit LocalZone(const char* tz) : env_("TZ", tz) { tzset(); }
  ~LocalZone() { tzset(); }

 private:
  testing::ScopedEnv env_;
};

// 15:00 UTC plus nine hours is midnight of the next day, so day, month and year all differ between
// the two zones.
const QDateTime kNewYearInJapan(QDate(2023, 12, 31), QTime(15, 0, 0), Qt::UTC);

TEST(DateTextTest, TextsAreReadAsJapanTime) {
  EXPECT_EQ(Date::dateYYYYMMDDHHMMSS("20240101000000"), kNewYearInJapan);
  EXPECT_EQ(Date::date("2024/01/01 00:00:00"), kNewYearInJapan);
  EXPECT_EQ(Date::date("2024/1/1 0:00:00"), kNewYearInJapan);
  // A leap day: 23:59:59 minus nine hours is 14:59:59 UTC on the same date.
  EXPECT_EQ(Date::dateYYYYMMDDHHMMSS("20240229235959"),
            QDateTime(QDate(2024, 2, 29), QTime(14, 59, 59), Qt::UTC));
}

TEST(DateTextTest, ReadingIsTheSameInEveryLocalZone) {
  // Summer time starts here on the second Sunday in March, which is 10 March in 2024.
  LocalZone zone("EST5EDT,M3.2.0,M11.1.0");
  // 02:30 on this day does not exist in that local zone; in Japan time it does.
  EXPECT_EQ(Date::dateYYYYMMDDHHMMSS("20240310023000"),
            QDateTime(QDate(2024, 3, 9), QTime(17, 30, 0), Qt::UTC));
}

TEST(DateTextTest, TextsOfAnotherFormOrNoRealDayGiveNoDate) {
  // Month 13, 30 February and hour 24 have the right shape and fail in QDate or QTime; the other
  // texts fail the pattern.
  const char* notYYYYMMDDHHMMSS[] = {"",
                                     "2024010100000",
                                     "202401010000000",
                                     "2024-01-01000000",
                                     "20241301000000",
                                     "20240230000000",
                                     "20240101240000",
                                     " 20240101000000"};
  for (const char* text : notYYYYMMDDHHMMSS) EXPECT_FALSE(Date::dateYYYYMMDDHHMMSS(text).isValid()) << text;
  const char* notDisplayed[] = {"",
                                "2024/01/01",
                                "2024-01-01 00:00:00",
                                "2024/01/01 00:00:00 ",
                                "20240101000000",
                                "2024/02/30 00:00:00",
                                "2024/01/01 00:60:00"};
  for (const char* text : notDisplayed) EXPECT_FALSE(Date::date(text).isValid()) << text;
}

TEST(DateTextTest, DatesAreWrittenInTheLocalZone) {
  {
    // POSIX counts offsets westwards, so "JST-9" is nine hours ahead of UTC.
    LocalZone zone("JST-9");
    EXPECT_EQ(Util::humanReadable(kNewYearInJapan), "2024/01/01 00:00:00");
    EXPECT_EQ(Util::yyyymmddhhmmss(kNewYearInJapan), "20240101000000");
  }
  {
    LocalZone zone("UTC0");
    EXPECT_EQ(Util::humanReadable(kNewYearInJapan), "2023/12/31 15:00:00");
    EXPECT_EQ(Util::yyyymmddhhmmss(kNewYearInJapan), "20231231150000");
  }
  EXPECT_TRUE(Util::humanReadable(QDateTime()).isEmpty());
}

TEST(DateTextTest, WrittenTextsReadBackInJapanTime) {
  LocalZone zone("JST-9");
  // Cut to whole seconds: the texts carry no milliseconds, so an uncut time would not compare
  // equal.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
  EXPECT_EQ(Date::date(Util::humanReadable(now)), now);
  EXPECT_EQ(Date::dateYYYYMMDDHHMMSS(Util::yyyymmddhhmmss(now)), now);
}

}  // namespace
}  // namespace kc
