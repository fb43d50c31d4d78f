/*
 * Checks the date texts against instants built in UTC, so the expected values hold whatever zone
 * the test computer is in. Where the result depends on that zone, the test only writes the text
 * and reads it back.
 */
#include "core/KCDateExtensions.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"

namespace kc::KCExtensions {
namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

TEST(KCDateExtensions, JapanTimeStampsAreTheSameWhateverTheLocalZone) {
  // Nine hours later is 23:59:59 on the same day in Japan, so a wrong offset would change the hour
  // or the date.
  const QDateTime instant = utc(2024, 1, 31, 14, 59, 59);
  EXPECT_EQ(yyyyMMddHHmmssString(instant), "20240131235959");
  EXPECT_EQ(yyyyMMddHHmmString(instant), "202401312359");
  EXPECT_EQ(dateFromyyyyMMddHHmmssString("20240131235959"), instant);
  EXPECT_EQ(yyyyMMddHHmmssString(QDateTime()), "");
}

TEST(KCDateExtensions, FourteenDigitParsingRefusesOtherShapes) {
  // In turn: empty, 13 digits, a letter in the last place, month 13, and 14 letters.
  for (const char* text : {"", "2024013123595", "2024013123595x", "20241331235959", "abcdefghijklmn"})
    EXPECT_FALSE(dateFromyyyyMMddHHmmssString(text).isValid()) << text;
}

TEST(KCDateExtensions, Iso8601TextCarriesTheLocalOffsetAndReadsBack) {
  const QDateTime instant = utc(2014, 3, 5, 0, 7, 2);
  const QString text = ISO8601String(instant);
  EXPECT_EQ(dateFromISO8601String(text), instant) << text.toStdString();
  EXPECT_EQ(dateFromISO8601String("2014-03-05T09:07:02+0900"), instant);
  // 16:07:02 at -0800 is 00:07:02 UTC on the next day, so the sign and the change of day are both
  // covered.
  EXPECT_EQ(dateFromISO8601String("2014-03-04T16:07:02-0800"), instant);
  // A missing offset is refused rather than taken as local time, and so is a space in place of the
  // "T".
  EXPECT_FALSE(dateFromISO8601String("2014-03-05T09:07:02").isValid());
  EXPECT_FALSE(dateFromISO8601String("2014-03-05 09:07:02+0900").isValid());
}

TEST(KCDateExtensions, OffsetsOfEveryZoneWriteAndReadBack) {
  const QDateTime instant = utc(2014, 3, 5, 0, 7, 2);
  // Kolkata and St. John's have half-hour offsets, which exercise the minutes part; St. John's
  // also has a negative sign and falls on the previous day.
  const std::pair<const char*, const char*> zones[] = {
      {"Asia/Tokyo", "2014-03-05T09:07:02+0900"},
      {"Asia/Kolkata", "2014-03-05T05:37:02+0530"},
      {"America/St_Johns", "2014-03-04T20:37:02-0330"},
      {"UTC", "2014-03-05T00:07:02+0000"},
  };
  for (const auto& [zone, expected] : zones) {
    const KCDateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss", QTimeZone(zone), true);
    EXPECT_EQ(formatter.stringFromDate(instant), expected) << zone;
    EXPECT_EQ(formatter.dateFromString(expected), instant) << zone;
  }
}

TEST(KCDateExtensions, HexSecondsSince1970) {
  EXPECT_EQ(dateFromHexString("5316e100"), utc(2014, 3, 5, 8, 32, 0));
  EXPECT_EQ(dateFromHexString("0x5316E100"), utc(2014, 3, 5, 8, 32, 0));
  EXPECT_EQ(dateFromHexString("  5316e100zz"), utc(2014, 3, 5, 8, 32, 0));
  EXPECT_EQ(dateFromHexString("nothing"), utc(1970, 1, 1, 0, 0, 0));
  // Fifteen digits exceed 32 bits, so the result is clamped to the largest value.
  EXPECT_EQ(dateFromHexString("123456789abcdef"),
            QDateTime::fromSecsSinceEpoch(0xFFFFFFFF, QTimeZone::utc()));
}

TEST(KCDateExtensions, MicrosecondsAreTruncatedToTheSecond) {
  EXPECT_EQ(dateFromLongValue(1500000), utc(1970, 1, 1, 0, 0, 1));
  // The 999999 microseconds left over must not round the time up to 08:40:01.
  EXPECT_EQ(dateFromLongValue(1393922400999999ull), utc(2014, 3, 4, 8, 40, 0));
}

}  // namespace
}  // namespace kc::KCExtensions
