/*
 * Checks the digest code against published MD5 results and against itself: one-shot calls,
 * piecewise appends, text joined with data, and the paired form must all agree. The fixed vectors
 * anchor the single-call digest, which then serves as the yardstick for the other paths. Inputs
 * cluster around block boundaries, where buffering and padding change course.
 */
#include "CMD5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Passes the size explicitly, so NUL bytes inside the string are digested too. Returning a
// std::string makes EXPECT_EQ against a char array compare contents, not addresses.
std::string digestOf(const std::string& text) {
  char out[CMD5::kHexDigestSize];
  CMD5().Encrypt(text.data(), int(text.size()), out);
  return out;
}

TEST(CMD5, MatchesTheReferenceVectors) {
  char ofText[CMD5::kHexDigestSize];
  // This overload measures the text with strlen; the table below goes through the overload that
  // takes a length.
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

// With 55 bytes, one padding byte and the 8-byte length fill the block exactly. With 56 the
// padding grows to 64 bytes and the digest needs a second block.
TEST(CMD5, DigestsDataWithNulsAndAcrossBlockBoundaries) {
  // Lengths around the 56- and 64-byte padding boundaries, fed whole and in uneven pieces.
  for (int length : {55, 56, 57, 63, 64, 65, 127, 128, 1000}) {
    std::string data(length, '\0');
    // The value wraps to zero at i = 0 and i = 256, so code that stopped at a NUL would give a
    // wrong digest.
    for (int i = 0; i < length; ++i) data[i] = char(i * 7);

    char whole[CMD5::kHexDigestSize];
    CMD5().Encrypt(data.data(), length, whole);

    md5_state_t state;
    md5_init(&state);
    // 13 does not divide 64, so pieces straddle blocks: the one at offset 52 puts 12 bytes in the
    // first block and 1 in the next.
    for (int offset = 0; offset < length; offset += 13)
      md5_append(&state, reinterpret_cast<const md5_byte_t*>(data.data()) + offset,
                 std::min(13, length - offset));
    // An empty append must return before it touches the null pointer or the state.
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
  // The leading zero byte of the data must not end the input; the expected string is built with an
  // explicit length of 4 for the same reason.
  CMD5().Encrypt("signed text", data, sizeof data, joined);
  EXPECT_EQ(joined,
            digestOf(std::string("signed text") + std::string(reinterpret_cast<const char*>(data), 4)));

  char textOnly[CMD5::kHexDigestSize];
  // Null data counts as empty even though the length says 4.
  CMD5().Encrypt("signed text", nullptr, 4, textOnly);
  EXPECT_EQ(textOnly, digestOf("signed text"));
}

std::string digestOf(const char* text, const void* data, int length) {
  char out[CMD5::kHexDigestSize];
  CMD5().Encrypt(text, data, length, out);
  return out;
}

TEST(CMD5, PairGivesTheSameDigestsAsTwoSingleCalls) {
  // Texts on both sides of the 56- and 64-byte boundaries, so the two lanes' blocks sit at
  // different offsets of the data, and data lengths that leave one lane a block more than the
  // other. The data starts at an odd address.
  const int textLengths[] = {0, 1, 5, 55, 56, 63, 64, 65, 100};
  // With texts of 0 and 1 bytes and 4103 of data, the first lane has 64 whole blocks. The second
  // spends 63 bytes completing its text's block and has 63 left, so 63 run paired and each lane
  // finishes alone.
  const int dataLengths[] = {0, 1, 63, 64, 65, 127, 4096 + 7, 65536};
  std::vector<unsigned char> storage(65536 + 1);
  // i * 131 alone repeats every 256 bytes; adding i >> 8 makes those stretches differ, so reading
  // a block from the wrong stretch changes the digest.
  for (size_t i = 0; i < storage.size(); ++i) storage[i] = static_cast<unsigned char>(i * 131 + (i >> 8));
  const unsigned char* data = storage.data() + 1;

  for (int lengthA : textLengths) {
    const std::string textA(lengthA, 'a');
    for (int lengthB : textLengths) {
      const std::string textB(lengthB, 'b');
      for (int length : dataLengths) {
        char pairA[CMD5::kHexDigestSize], pairB[CMD5::kHexDigestSize];
        CMD5::EncryptPair(textA.c_str(), textB.c_str(), data, length, pairA, pairB);
        // Names the failing one of the 648 combinations, since the assertions below end the test
        // at the first mismatch.
        SCOPED_TRACE("texts " + std::to_string(lengthA) + " and " + std::to_string(lengthB) + ", data " +
                     std::to_string(length));
        ASSERT_EQ(pairA, digestOf(textA.c_str(), data, length));
        ASSERT_EQ(pairB, digestOf(textB.c_str(), data, length));
      }
    }
  }
}

TEST(CMD5, PairMatchesTheReferenceVectorAndTakesMissingInputAsEmpty) {
  // Both lanes have a whole block of data, so the two-lane block function runs.
  const std::string digits =
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  // Exactly 64 characters, so this lane also starts its data on a block boundary; each lane then
  // has one whole block and a 16-byte tail.
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  char outA[CMD5::kHexDigestSize], outB[CMD5::kHexDigestSize];
  CMD5::EncryptPair("", alphabet, digits.data(), int(digits.size()), outA, outB);
  EXPECT_STREQ(outA, "57edf4a22be3c955ac49da2e2107b67a");
  EXPECT_STREQ(outB, "b6a7e2a3d6d2cd97c1a5a5372b53201d");

  // A null text is an empty text; null data, or a length of 0 or less, adds no data.
  CMD5::EncryptPair(nullptr, "abc", digits.data(), int(digits.size()), outA, outB);
  EXPECT_STREQ(outA, "57edf4a22be3c955ac49da2e2107b67a");
  EXPECT_EQ(outB, digestOf("abc", digits.data(), int(digits.size())));
  // The three ways to pass no data: a null pointer with a positive length, a zero length and a
  // negative one.
  for (const auto& [data, length] :
       {std::pair<const void*, int>{nullptr, 80}, {digits.data(), 0}, {digits.data(), -1}}) {
    CMD5::EncryptPair("abc", nullptr, data, length, outA, outB);
    EXPECT_STREQ(outA, "900150983cd24fb0d6963f7d28e17f72") << length;
    EXPECT_STREQ(outB, "d41d8cd98f00b204e9800998ecf8427e") << length;
  }
}

}  // namespace
