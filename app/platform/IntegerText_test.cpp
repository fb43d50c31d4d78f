#include "IntegerText.h"

#include <gtest/gtest.h>

#include <limits>

namespace kc {
namespace {

// A limit or interval field's text: the number it begins with, as typed.
TEST(IntegerTextTest, TheIntegerATextBeginsWith) {
  const struct {
    const char* text;
    qint64 value;
  } cases[] = {
      {"64", 64},
      {"100abc", 100},
      {"  12", 12},
      {"-5", -5},
      {"+7x", 7},
      {"abc", 0},
      {"", 0},
      {"1 2", 1},
      {"\xd9\xa1", 0},  // a digit of another script
      {"99999999999999999999", std::numeric_limits<qint64>::max()},
      {"-99999999999999999999", std::numeric_limits<qint64>::min()},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(leadingInteger(QString::fromUtf8(text)), value) << text;
}

}  // namespace
}  // namespace kc
