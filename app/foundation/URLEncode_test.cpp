/*
 * Checks encoding and its reverse on one table, then decodes inputs that urlEncode() would not
 * produce.
 */
#include "URLEncode.h"

#include <gtest/gtest.h>
#include "QtTestPrinters.h"

namespace kc {
namespace {

TEST(URLEncodeTest, EscapesEverythingButUnreservedCharacters) {
  const std::pair<QString, const char*> cases[] = {
      {"a b", "a%20b"},
      {"/Sync/file.txt", "%2FSync%2Ffile.txt"},
      {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
      {"AZaz09-._~", "AZaz09-._~"},
      {QString::fromUtf8("書類"), "%E6%9B%B8%E9%A1%9E"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) {
    EXPECT_EQ(URLEncode::urlEncode(text), encoded);
    // Each row must survive the round trip, so no escape may lose information.
    EXPECT_EQ(URLEncode::urlDecode(encoded), text);
  }
}

TEST(URLEncodeTest, DecodingReplacesEveryEscape) {
  // Hex digits of either case are accepted, and the "+" is not read as a blank.
  EXPECT_EQ(URLEncode::urlDecode("a+b%20c%2fd%2F"), "a+b c/d/");
  EXPECT_EQ(URLEncode::urlDecode("%25%32%30"), "%20");   // decoded once, not twice
  EXPECT_TRUE(URLEncode::urlDecode("%FF%FE").isNull());  // not UTF-8
}

}  // namespace
}  // namespace kc
