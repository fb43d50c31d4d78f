#include "Base64.h"

#include <gtest/gtest.h>

namespace {

std::string encode(const std::string& bytes) {
  return base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), unsigned(bytes.size()));
}

TEST(Base64, EncodesAndDecodesTheReferenceVectors) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abc", "YWJj"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.bytes), c.text);
    EXPECT_EQ(base64_decode(c.text), c.bytes);
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += char(i);
  for (size_t length : {size_t(1), size_t(254), size_t(255), size_t(256)}) {
    const std::string part = bytes.substr(256 - length);
    EXPECT_EQ(base64_decode(encode(part)), part) << length;
  }
  EXPECT_EQ(encode(std::string(1, '\0')), "AA==");
  EXPECT_EQ(encode("\xfb\xff"), "+/8=");
}

TEST(Base64, DecoderStopsAtPaddingOrAForeignCharacterAndDropsALoneCharacter) {
  const struct {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"YW", "a"},            // two characters give one byte
      {"YWI", "ab"},          // three give two
      {"YWJjZ", "abc"},       // a single left-over character gives nothing
      {"YWJj\nZGVm", "abc"},  // a line break ends the text
      {"YWJj ZGVm", "abc"},   // so does a blank
      {"YQ==ZGVm", "a"},      // and the first "="
      {"YWJj-_", "abc"},      // characters of the URL-safe alphabet are foreign here
      {"=YWJj", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
}

}  // namespace
