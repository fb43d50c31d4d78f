#include "CMD5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string digestOf(const std::string& text) {
  char out[CMD5::kHexDigestSize];
  CMD5().Encrypt(text.data(), int(text.size()), out);
  return out;
}

TEST(CMD5, MatchesTheReferenceVectors) {
  char ofText[CMD5::kHexDigestSize];
  CMD5().Encrypt("abc", ofText);
  EXPECT_STREQ(ofText, "900150983cd24fb0d6963f7d28e17f72");

  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(digestOf(c.text), c.digest) << '"' << c.text << '"';
}

TEST(CMD5, DigestsDataWithNulsAndAcrossBlockBoundaries) {
  // Lengths around the 56- and 64-byte padding boundaries, fed whole and in uneven pieces.
  for (int length : {55, 56, 57, 63, 64, 65, 127, 128, 1000}) {
    std::string data(length, '\0');
    for (int i = 0; i < length; ++i) data[i] = char(i * 7);

    char whole[CMD5::kHexDigestSize];
    CMD5().Encrypt(data.data(), length, whole);

    md5_state_t state;
    md5_init(&state);
    for (int offset = 0; offset < length; offset += 13)
      md5_append(&state, reinterpret_cast<const md5_byte_t*>(data.data()) + offset,
                 std::min(13, length - offset));
    md5_append(&state, nullptr, 0);
    md5_byte_t digest[16];
    md5_finish(&state, digest);
    char pieces[CMD5::kHexDigestSize];
    for (int i = 0; i < 16; ++i) std::snprintf(pieces + 2 * i, 3, "%02x", digest[i]);

    EXPECT_STREQ(whole, pieces) << length;
  }
}

TEST(CMD5, TextAndDataGiveOneDigestOverBoth) {
  const unsigned char data[] = {0x00, 0xff, 0x10, 'x'};
  char joined[CMD5::kHexDigestSize];
  CMD5().Encrypt("signed text", data, sizeof data, joined);
  EXPECT_EQ(joined,
            digestOf(std::string("signed text") + std::string(reinterpret_cast<const char*>(data), 4)));

  char textOnly[CMD5::kHexDigestSize];
  CMD5().Encrypt("signed text", nullptr, 4, textOnly);
  EXPECT_EQ(textOnly, digestOf("signed text"));
}

}  // namespace
