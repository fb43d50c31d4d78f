#include "adapters/KCDictionaryExtensions.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"

namespace kc::KCExtensions {
namespace {

const QVariantMap kValues{
    {"null", QVariant::fromValue(nullptr)},
    {"invalid", QVariant()},
    {"number", 42},
    {"zero", 0},
    {"true", true},
    {"TRUE", "TRUE"},
    {"Yes", "Yes"},
    {"no", "no"},
    {"empty", ""},
    {"list", QVariantList{1}},
};

TEST(KCDictionaryExtensions, StringForKeyGivesTheValueAsItIsOrEmptyText) {
  EXPECT_EQ(stringForKey(kValues, "number"), QVariant(42));
  EXPECT_EQ(stringForKey(kValues, "null"), QVariant(QString("")));
  EXPECT_EQ(stringForKey(kValues, "invalid"), QVariant(QString("")));
  EXPECT_EQ(stringForKey(kValues, "missing"), QVariant(QString("")));
  EXPECT_TRUE(containsKey(kValues, "null"));
  EXPECT_FALSE(containsKey(kValues, "missing"));
}

TEST(KCDictionaryExtensions, BoolStringForKey) {
  struct Case {
    const char* key;
    bool defaultValue;
    bool isReverted;
    const char* expected;
  };
  const Case cases[] = {
      {"TRUE", false, false, "YES"},  {"TRUE", false, true, "NO"},  {"Yes", false, false, "YES"},
      {"no", true, false, "NO"},      {"no", true, true, "YES"},    {"number", false, false, "YES"},
      {"zero", false, true, "YES"},   {"zero", true, false, "NO"},  {"true", false, false, "YES"},
      {"empty", true, false, "YES"},  {"empty", true, true, "YES"}, {"empty", false, true, "NO"},
      {"missing", false, true, "NO"}, {"null", true, true, "YES"},  {"list", false, true, "NO"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(boolStringForKey(kValues, c.key, c.defaultValue, c.isReverted), c.expected)
        << c.key << " default " << c.defaultValue << " reverted " << c.isReverted;
  EXPECT_EQ(boolStringForKey(kValues, "missing"), "NO");
}

}  // namespace
}  // namespace kc::KCExtensions
