/*
 * Runs the three number tests over one table of values, each row giving the expected answers from
 * the narrowest test to the widest.
 */
#include "VariantNumber.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QVariantList>

namespace kc {
namespace {

TEST(VariantNumber, NumbersOfEveryWidthCountAndBooleansOnlyWhenAsked) {
  struct Case {
    QVariant value;
    bool integer;
    bool number;
    bool numberOrBoolean;
  };
  // The rows include 1 << 40, too wide for 32 bits, and 1 << 63, too large for a signed 64-bit
  // integer. Texts and byte arrays holding digits, a list with a number in it, a null pointer and
  // the invalid QVariant must fail all three tests.
  const Case cases[] = {
      {QVariant::fromValue(char('A')), true, true, true},
      {QVariant::fromValue(quint8(200)), true, true, true},
      {QVariant(short(-3)), true, true, true},
      {QVariant(ushort(3)), true, true, true},
      {QVariant(7), true, true, true},
      {QVariant(7u), true, true, true},
      {QVariant::fromValue(long(-7)), true, true, true},
      {QVariant::fromValue(ulong(7)), true, true, true},
      {QVariant(qint64(1) << 40), true, true, true},
      {QVariant(quint64(1) << 63), true, true, true},
      {QVariant(0.5f), false, true, true},
      {QVariant(2.5), false, true, true},
      {QVariant(true), false, false, true},
      {QVariant(false), false, false, true},
      {QVariant(QStringLiteral("12")), false, false, false},
      {QVariant(QByteArray("12")), false, false, false},
      {QVariant(QVariantList{1}), false, false, false},
      {QVariant(QDateTime::currentDateTime()), false, false, false},
      {QVariant::fromValue(nullptr), false, false, false},
      {QVariant(), false, false, false},
  };
  for (const Case& c : cases) {
    // An invalid QVariant has no type name, so the failure message supplies one.
    const char* kind = c.value.isValid() ? c.value.typeName() : "invalid";
    EXPECT_EQ(isInteger(c.value), c.integer) << kind;
    EXPECT_EQ(isNumber(c.value), c.number) << kind;
    EXPECT_EQ(isNumberOrBoolean(c.value), c.numberOrBoolean) << kind;
  }
}

}  // namespace
}  // namespace kc
