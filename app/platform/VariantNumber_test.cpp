#include "VariantNumber.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QVariantList>

namespace kc {
namespace {

TEST(VariantNumber, NumbersOfEveryWidthCountAndBooleansOnlyWhenAsked) {
  struct Case {
    QVariant value;
    bool number;
    bool numberOrBoolean;
  };
  const Case cases[] = {
      {QVariant(short(-3)), true, true},
      {QVariant(ushort(3)), true, true},
      {QVariant(7), true, true},
      {QVariant(7u), true, true},
      {QVariant::fromValue(long(-7)), true, true},
      {QVariant::fromValue(ulong(7)), true, true},
      {QVariant(qint64(1) << 40), true, true},
      {QVariant(quint64(1) << 63), true, true},
      {QVariant(0.5f), true, true},
      {QVariant(2.5), true, true},
      {QVariant(true), false, true},
      {QVariant(false), false, true},
      {QVariant(QStringLiteral("12")), false, false},
      {QVariant(QByteArray("12")), false, false},
      {QVariant(QVariantList{1}), false, false},
      {QVariant(QDateTime::currentDateTime()), false, false},
      {QVariant::fromValue(nullptr), false, false},
      {QVariant(), false, false},
  };
  for (const Case& c : cases) {
    const char* kind = c.value.isValid() ? c.value.typeName() : "invalid";
    EXPECT_EQ(isNumber(c.value), c.number) << kind;
    EXPECT_EQ(isNumberOrBoolean(c.value), c.numberOrBoolean) << kind;
  }
}

}  // namespace
}  // namespace kc
