/*
 * Pins the token text and the request signature: round trips and padding of the encrypted form,
 * the inputs that must not decode, and the exact string that gets hashed.
 */
#include "Tokens.h"

#include <gtest/gtest.h>

#include "KcSecrets.h"

namespace fakecloud {
namespace {

TEST(TokensTest, SnackRoundTripsThroughItsHexForm) {
  Snack snack{"kcuser", 17, 42, 24680};
  std::string text = MakeSnack(snack);
  // "kcuser|17|42|24680" is 18 bytes: two blocks, 64 upper-case hex digits.
  ASSERT_EQ(text.size(), 64u);
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  std::optional<Snack> decoded = DecodeSnack(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->text, "kcuser");
  EXPECT_EQ(decoded->first, 17u);
  EXPECT_EQ(decoded->second, 42u);
  EXPECT_EQ(decoded->code, 24680u);
}

TEST(TokensTest, PlainTextOfWholeBlocksGetsAZeroBlock) {
  // A text that ends on a block boundary gains a whole block: 16 bytes become 32 (64 digits), and
  // an empty text becomes 16 (32 digits).
  std::string hex = EncryptToken(KC_AES_SNACK_KEY, std::string(16, 'a'));
  EXPECT_EQ(hex.size(), 64u);
  EXPECT_EQ(DecryptToken(KC_AES_SNACK_KEY, hex), std::string(16, 'a'));
  EXPECT_EQ(EncryptToken(KC_AES_SNACK_KEY, "").size(), 32u);
}

TEST(TokensTest, UndecodableSnacksAreRefused) {
  // "kcuser|1|2|3" is 12 bytes, so one block and 32 digits; its first 24 digits are only 12 bytes,
  // which is no whole block.
  std::string good = MakeSnack({"kcuser", 1, 2, 3});
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"not hex", std::string(64, 'Z')},
      {"not whole blocks", good.substr(0, 24)},
      {"another key", EncryptToken(KC_AES_JUICE_KEY, "kcuser|1|2|3")},
      {"three fields", EncryptToken(KC_AES_SNACK_KEY, "kcuser|1|2")},
      {"code not a number", EncryptToken(KC_AES_SNACK_KEY, "kcuser|1|2|x3")},
      {"code beyond 32 bits", EncryptToken(KC_AES_SNACK_KEY, "kcuser|1|2|4294967296")},
  };
  for (const auto& [what, text] : cases) EXPECT_FALSE(DecodeSnack(text)) << what;
}

TEST(TokensTest, SignaturesAreMd5OfSnackCodeAndFields) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(SignatureOf("SN", 7, "1220"), Md5Hex("SN71220"));
  EXPECT_EQ(SignatureOf("SN", 0x80000000u, ""), Md5Hex("SN-2147483648"));  // the code prints as "%d"
  // The explicit length 5 keeps the zero byte in the string; the digest must cover all 10 bytes
  // and not stop there.
  EXPECT_EQ(SignatureOf("SN", 7, "12", std::string("da\0ta", 5)), Md5Hex(std::string("SN712da\0ta", 10)));
}

}  // namespace
}  // namespace fakecloud
