#include "adapters/KCStringExtensions.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"

namespace kc::KCExtensions {
namespace {

TEST(KCStringExtensions, Dequote) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"abc\"", "abc"}, {"abc\"", "abc\""}, {"\"abc", "\"abc"},   {"\"\"", ""},
      {"\"", "\""},       {"", ""},           {"\"a\"b\"", "a\"b"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(dequote(text), expected) << text;
}

TEST(KCStringExtensions, QuoteAndEmptiness) {
  EXPECT_EQ(quote("a\"b"), "\"a\"b\"");
  EXPECT_EQ(dequote(quote("x")), "x");
  EXPECT_TRUE(isEmptyString(""));
  EXPECT_FALSE(isEmptyString(QString()));
  EXPECT_FALSE(isEmptyString(" "));
}

}  // namespace
}  // namespace kc::KCExtensions
