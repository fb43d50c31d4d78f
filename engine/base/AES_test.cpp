/*
 * Checks the AES interface against known vectors, its error codes and the hex-text layer built on
 * it. contextFor prepares a context in the order the interface needs (settings, key schedule,
 * init), and run feeds an input through updates and the final step, so many cases come down to
 * comparing byte vectors. A context carries buffered bytes and the chaining value from call to
 * call, so a change of direction or settings starts from a fresh one. Tests that provoke errors
 * call the update and final functions directly, because run expects success at each step.
 */
#include "AES.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// FromHex also writes a NUL, hence one byte more than the digits need: 32 digits allocate 17
// bytes, and the resize to the returned count leaves 16. The text must have an even number of
// digits for this room to suffice.
Bytes hex(const std::string& text) {
  Bytes out(text.size() / 2 + 1);
  out.resize(size_t(FromHex(text.c_str(), out.data(), int(text.size()))));
  return out;
}

// An empty iv becomes a null pointer in contextFor and so 16 zero bytes. Any other iv must hold 16
// bytes, since AES_SetAlgInfo is given no length.
struct Cipher {
  int mode;
  int padding;
  Bytes key;
  Bytes iv;
};

// The flag selects both the key schedule and the init call, so the two cannot disagree on the
// direction. The checks are EXPECT and not ASSERT because a fatal gtest assertion returns without
// a value and cannot stand in a function that returns one.
AES_ALG_INFO contextFor(const Cipher& c, bool encrypt) {
  AES_ALG_INFO info;
  AES_SetAlgInfo(c.mode, c.padding, c.iv.empty() ? nullptr : c.iv.data(), &info);
  EXPECT_EQ(encrypt ? AES_EncKeySchedule(c.key.data(), unsigned(c.key.size()), &info)
                    : AES_DecKeySchedule(c.key.data(), unsigned(c.key.size()), &info),
            AES_SUCCESS);
  EXPECT_EQ(encrypt ? AES_EncInit(&info) : AES_DecInit(&info), AES_SUCCESS);
  return info;
}

// Runs the whole input through update calls of `piece` bytes and the final step.
Bytes run(const Cipher& c, bool encrypt, const Bytes& input, size_t piece = 1 << 20) {
  AES_ALG_INFO info = contextFor(c, encrypt);
  // Output can be longer than the input when padding completes or adds a block; the two spare
  // blocks leave room for that.
  Bytes out(input.size() + 2 * AES_BLOCK_LEN);
  size_t written = 0;
  // Empty input skips the loop, so the final step alone decides the result.
  for (size_t offset = 0; offset < input.size(); offset += piece) {
    // The last piece is whatever remains: 64 bytes in pieces of 17 go in as 17, 17, 17 and 13.
    const unsigned length = unsigned(std::min(piece, input.size() - offset));
    int produced = -1;
    EXPECT_EQ((encrypt ? AES_EncUpdate : AES_DecUpdate)(&info, input.data() + offset, length,
                                                        out.data() + written, &produced),
              AES_SUCCESS);
    written += size_t(produced);
  }
  int produced = -1;
  EXPECT_EQ((encrypt ? AES_EncFinal : AES_DecFinal)(&info, out.data() + written, &produced), AES_SUCCESS);
  // A failed padding check returns AES_SUCCESS with a negative length, so the status alone proves
  // nothing. EXPECT_GE does not stop the function, and the max below keeps the resize valid after
  // such a failure.
  EXPECT_GE(produced, 0);
  out.resize(written + size_t(std::max(produced, 0)));
  return out;
}

// Exercises the key schedules and the one-block functions alone, without mode, IV or buffering.
// The decryption works in place on the block just encrypted, after the same info has been filled
// again with the decryption schedule.
TEST(AES, BlockCipherMatchesTheStandardsExamples) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
       "8ea2b7ca516745bfeafc49904b496089"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const auto& c : cases) {
    AES_ALG_INFO info;
    const Bytes key = hex(c.key);
    ASSERT_EQ(AES_EncKeySchedule(key.data(), unsigned(key.size()), &info), AES_SUCCESS);
    Bytes block = hex(c.plain);
    AES_Encrypt(&info, block.data());
    EXPECT_EQ(block, hex(c.cipher)) << c.key;
    ASSERT_EQ(AES_DecKeySchedule(key.data(), unsigned(key.size()), &info), AES_SUCCESS);
    AES_Decrypt(&info, block.data());
    EXPECT_EQ(block, hex(c.plain)) << c.key;
  }
}

// Four blocks, 64 bytes, shared by the mode vectors and, cut to 20 bytes, by the partial-block
// test.
const char* const kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

TEST(AES, ModesMatchTheReferenceVectorsWholeAndInPieces) {
  const Bytes key128 = hex("2b7e151628aed2a6abf7158809cf4f3c");
  const Bytes key192 = hex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
  const Bytes key256 = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const Bytes iv = hex("000102030405060708090a0b0c0d0e0f");
  const struct {
    Cipher cipher;
    const char* text;
  } cases[] = {
      {{AES_MODE_ECB, AES_PAD_NONE, key128, {}},
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
       "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
      {{AES_MODE_ECB, AES_PAD_NONE, key192, {}},
       "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
       "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
      {{AES_MODE_ECB, AES_PAD_NONE, key256, {}},
       "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
       "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
      {{AES_MODE_CBC, AES_PAD_NONE, key128, iv},
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {{AES_MODE_CBC, AES_PAD_NONE, key256, iv},
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
      {{AES_MODE_OFB, AES_PAD_NONE, key128, iv},
       "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
       "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
      {{AES_MODE_CFB, AES_PAD_NONE, key128, iv},
       "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
       "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
  };
  const Bytes plain = hex(kPlain);
  for (const auto& c : cases) {
    const Bytes cipher = hex(c.text);
    // Each size stresses the buffering differently: 64 is one call, 16 ends on each block
    // boundary, 1 and 7 leave partial blocks between calls, and 17 shifts the boundary, so that
    // encryption has 1, then 2, then 3 bytes left over.
    for (size_t piece : {size_t(64), size_t(1), size_t(7), size_t(16), size_t(17)}) {
      // The trace names the case in failures reported inside run, which would otherwise show only
      // run's own lines.
      SCOPED_TRACE(testing::Message()
                   << "mode " << c.cipher.mode << " key " << c.cipher.key.size() * 8 << " piece " << piece);
      EXPECT_EQ(run(c.cipher, true, plain, piece), cipher);
      EXPECT_EQ(run(c.cipher, false, cipher, piece), plain);
    }
  }
}

TEST(AES, StreamModesEndWithAPartialBlockWhateverThePadding) {
  // Two digits per byte: 40 digits give 20 bytes, one whole block and 4 bytes of the next.
  const Bytes plain = hex(std::string(kPlain).substr(0, 2 * 20));
  for (int mode : {AES_MODE_OFB, AES_MODE_CFB})
    for (int padding : {AES_PAD_NONE, AES_PAD_ZERO}) {
      const Cipher c{mode, padding, hex("2b7e151628aed2a6abf7158809cf4f3c"),
                     hex("000102030405060708090a0b0c0d0e0f")};
      const Bytes cipher = run(c, true, plain, 3);
      // Padding would have made this 32; a stream mode keeps the length of its input.
      ASSERT_EQ(cipher.size(), 20u);
      // The first 20 bytes of the reference stream (OFB and CFB share their first block).
      EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + 16), hex("3b3fd92eb72dad20333449f8e83cfb4a"));
      EXPECT_EQ(run(c, false, cipher, 3), plain) << mode << ' ' << padding;
    }
}

TEST(AES, KeyLengthsOtherThan128192256AreRefused) {
  unsigned char key[33] = {};
  AES_ALG_INFO info;
  // 15 and 33 lie one byte outside the valid lengths and 20 falls between two of them. The key
  // array has 33 bytes to cover the longest.
  for (unsigned length : {0u, 15u, 20u, 33u}) {
    EXPECT_EQ(AES_EncKeySchedule(key, length, &info), AES_ERR_INVALID_KEY_LEN) << length;
    EXPECT_EQ(AES_DecKeySchedule(key, length, &info), AES_ERR_INVALID_KEY_LEN) << length;
  }
  for (unsigned length : {16u, 24u, 32u}) EXPECT_EQ(AES_EncKeySchedule(key, length, &info), AES_SUCCESS);
}

TEST(AES, UpdateRefusesBadSettingsAndInPlaceOutputOnceABlockIsProduced) {
  const Cipher ecb{AES_MODE_ECB, AES_PAD_NONE, Bytes(16, 1), {}};
  unsigned char data[48] = {};
  int length = -1;

  AES_ALG_INFO info = contextFor(ecb, true);
  EXPECT_EQ(AES_EncUpdate(&info, data, 10, data, &length), AES_SUCCESS);  // nothing produced yet
  EXPECT_EQ(length, 0);
  // 10 + 10 bytes complete a block that must now be written, so output over the input is refused.
  EXPECT_EQ(AES_EncUpdate(&info, data, 10, data, &length), AES_ERR_INVALID_MODE);

  info = contextFor(ecb, false);
  EXPECT_EQ(AES_DecUpdate(&info, data, 16, data, &length), AES_SUCCESS);  // held back
  // One more byte proves that the held block is not the last, so it is due for output and the
  // shared buffer is refused.
  EXPECT_EQ(AES_DecUpdate(&info, data, 1, data, &length), AES_ERR_INVALID_MODE);

  unsigned char out[64];
  // Each pair breaks one setting: modes 0 and 5 lie just outside 1..4, paddings 0 and 3 just
  // outside 1..2.
  for (auto [mode, padding] :
       {std::pair{0, AES_PAD_NONE}, {5, AES_PAD_NONE}, {AES_MODE_CBC, 0}, {AES_MODE_CBC, 3}}) {
    // The settings are spoiled after a valid setup, so the refusals come from the update and final
    // calls themselves.
    info = contextFor(ecb, true);
    info.ModeID = mode;
    info.PadType = padding;
    EXPECT_EQ(AES_EncUpdate(&info, data, 32, out, &length), AES_ERR_INVALID_MODE) << mode << ' ' << padding;
    EXPECT_EQ(AES_DecUpdate(&info, data, 32, out, &length), AES_ERR_INVALID_MODE) << mode << ' ' << padding;
    EXPECT_EQ(AES_EncFinal(&info, out, &length), AES_ERR_INVALID_MODE) << mode << ' ' << padding;
  }
}

TEST(AES, BlockModesPadWithZerosAndCheckPaddingOnDecryption) {
  const Bytes key(16, 0x42);
  const Bytes iv(16, 0x24);
  for (int mode : {AES_MODE_ECB, AES_MODE_CBC}) {
    SCOPED_TRACE(mode);
    // The unpadded cipher is the probe for the padded one: decrypting with it shows the padding
    // bytes as they are, and encrypting with it allows a hand-made last block.
    const Cipher unpadded{mode, AES_PAD_NONE, key, iv};
    const Cipher padded{mode, AES_PAD_ZERO, key, iv};

    // Unpadded encryption must end on a block boundary.
    AES_ALG_INFO info = contextFor(unpadded, true);
    unsigned char out[64];
    int length = -1;
    const unsigned char five[5] = {1, 2, 3, 4, 5};
    // Five bytes are only buffered, so the error cannot appear before the final step.
    ASSERT_EQ(AES_EncUpdate(&info, five, 5, out, &length), AES_SUCCESS);
    EXPECT_EQ(AES_EncFinal(&info, out, &length), AES_ERR_DATA_LEN);
    EXPECT_EQ(run(unpadded, true, {}).size(), 0u);

    // Padded encryption completes the block with zeros, or adds a block of zeros.
    const Bytes sealed = run(padded, true, Bytes(five, five + 5));
    ASSERT_EQ(sealed.size(), 16u);
    EXPECT_EQ(run(unpadded, false, sealed), Bytes({1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(run(padded, false, sealed).size(), 16u);  // a last byte 0 keeps the block whole
    // 16 bytes already fill a block, so a whole block of zeros follows and the expected text is 32
    // bytes long.
    EXPECT_EQ(run(unpadded, false, run(padded, true, Bytes(16, 7))), [] {
      Bytes b(16, 7);
      b.resize(32, 0);
      return b;
    }());

    // A decryption update of one block writes nothing; the final step writes it.
    info = contextFor(unpadded, false);
    ASSERT_EQ(AES_DecUpdate(&info, sealed.data(), 16, out, &length), AES_SUCCESS);
    EXPECT_EQ(length, 0);
    ASSERT_EQ(AES_DecFinal(&info, out, &length), AES_SUCCESS);
    EXPECT_EQ(length, 16);

    // The padded decryption strips p bytes of value p and flags anything else by a negative length.
    const struct {
      Bytes lastBlock;
      // A valid tail gives 16 - p: p = 3 leaves 13 and p = 16 leaves 0. The block ending in 2, 3
      // lacks its three 3s and 17 exceeds a block, so both give 16 - 4099 = -4083.
      int length;
    } tails[] = {
        {Bytes({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 3, 3, 3}), 13},
        {Bytes(16, 16), 0},
        {Bytes({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1}), 15},
        {Bytes({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 2, 3}), 16 - AES_ERR_PAD_CHECK},
        {Bytes(16, 17), 16 - AES_ERR_PAD_CHECK},
    };
    for (const auto& tail : tails) {
      const Bytes cipher = run(unpadded, true, tail.lastBlock);
      info = contextFor(padded, false);
      ASSERT_EQ(AES_DecUpdate(&info, cipher.data(), 16, out, &length), AES_SUCCESS);
      EXPECT_EQ(AES_DecFinal(&info, out, &length), AES_SUCCESS);
      EXPECT_EQ(length, tail.length) << int(tail.lastBlock.back());
    }

    // An unknown padding seen only at the final step is reported through the length.
    info = contextFor(padded, false);
    ASSERT_EQ(AES_DecUpdate(&info, sealed.data(), 16, out, &length), AES_SUCCESS);
    // The block is still held back here, so the final step is the first to act on the changed
    // padding.
    info.PadType = 3;
    EXPECT_EQ(AES_DecFinal(&info, out, &length), AES_SUCCESS);
    EXPECT_EQ(length, 16 - AES_ERR_INVALID_MODE);

    // Cipher text that is not whole blocks.
    info = contextFor(padded, false);
    ASSERT_EQ(AES_DecUpdate(&info, sealed.data(), 16, out, &length), AES_SUCCESS);
    // 20 bytes in all: the first block is released and 4 bytes stay behind, which the final step
    // cannot decrypt.
    ASSERT_EQ(AES_DecUpdate(&info, sealed.data(), 4, out, &length), AES_SUCCESS);
    EXPECT_EQ(AES_DecFinal(&info, out, &length), AES_ERR_CIPHER_LEN);

    info = contextFor(padded, false);
    // No input at all is accepted even with padding on, and gives no output.
    EXPECT_EQ(AES_DecFinal(&info, out, &length), AES_SUCCESS);
    EXPECT_EQ(length, 0);
  }
}

TEST(AES, HexTextEncryptionRoundTripsWithZeroPadding) {
  for (int size : {0, 1, 15, 16, 17, 100, 1023, 1024, 1025}) {
    std::string text(size_t(size), 'x');
    // The letters contain no NUL, so the text read back as a C string ends exactly where the zero
    // padding begins.
    for (int i = 0; i < size; ++i) text[size_t(i)] = char('A' + i % 26);
    std::vector<char> hexText(size_t(32 * (size / 16 + 1) + 1), '?');
    ASSERT_EQ(nAESEncrypt(AES_SNACK_KEY, text.data(), hexText.data(), size), 0) << size;
    const std::string written(hexText.data());
    EXPECT_EQ(written.size(), size_t(32 * (size / 16 + 1))) << size;
    EXPECT_EQ(written.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    // 1023 bytes make 64 blocks or 2048 digits, 1024 and 1025 make 2080; all three exceed 2040 and
    // take this branch.
    if (written.size() > AES_MAX_HEX_TEXT) {
      EXPECT_EQ(
          nAESDecrypt(AES_SNACK_KEY, written.c_str(), std::vector<char>(2048).data(), int(written.size())),
          -1);
      continue;
    }
    std::vector<char> plain(1024, '?');
    ASSERT_EQ(nAESDecrypt(AES_SNACK_KEY, written.c_str(), plain.data(), int(written.size())), 0) << size;
    EXPECT_EQ(std::string(plain.data()), text);
    // Zero padding reads back as NULs after the text, up to the block end and two more.
    const size_t end = written.size() / 2 + 2;
    // The '?' fill makes each NUL found here a written one. For 17 bytes, 64 digits give end = 34,
    // so positions 17 to 33 are checked.
    for (size_t i = size_t(size); i < end; ++i) EXPECT_EQ(plain[i], '\0') << size << " at " << i;
  }
}

TEST(AES, HexTextDecryptionFailures) {
  const char text[] = "12345|678|90";
  char hexText[128];
  ASSERT_EQ(nAESEncrypt(AES_JUICE_KEY, text, hexText, int(strlen(text))), 0);
  char plain[1024];

  // Not whole blocks: one byte short.
  EXPECT_EQ(nAESDecrypt(AES_JUICE_KEY, hexText, plain, int(strlen(hexText)) - 2), -4);
  // Another key gives a failed padding check or other text, never the original.
  const int result = nAESDecrypt(AES_SNACK_KEY, hexText, plain, int(strlen(hexText)));
  EXPECT_TRUE(result == -4 || std::string(plain) != text);
  // Bad arguments.
  EXPECT_EQ(nAESDecrypt(AES_JUICE_KEY, nullptr, plain, 32), -1);
  EXPECT_EQ(nAESDecrypt(AES_JUICE_KEY, hexText, plain, -1), -1);
  // hexText is the output here and is decrypted again below, so the refused call must leave it
  // untouched.
  EXPECT_EQ(nAESEncrypt(AES_JUICE_KEY, nullptr, hexText, 5), -1);
  // A length past the end of the text stops at its NUL.
  EXPECT_EQ(nAESDecrypt(AES_JUICE_KEY, hexText, plain, int(strlen(hexText)) + 40), 0);
  EXPECT_STREQ(plain, text);

  // The output holds 1024 bytes: 1007 bytes of text (2016 hex digits) and two NULs fit; a
  // text one block longer (2048 digits) is refused before anything is written.
  for (const auto& [length, result] : {std::pair{size_t(1007), 0}, std::pair{size_t(1008), -1}}) {
    const std::string longText(length, 'x');
    // One character decides the block count: 1007 / 16 + 1 = 63 blocks, 1008 / 16 + 1 = 64.
    std::vector<char> longHex(32 * (length / 16 + 1) + 1);
    ASSERT_EQ(nAESEncrypt(AES_JUICE_KEY, longText.data(), longHex.data(), int(length)), 0);
    std::vector<char> out(1024, '#');
    // The vector's size includes the NUL, which is not part of the hex length.
    ASSERT_EQ(nAESDecrypt(AES_JUICE_KEY, longHex.data(), out.data(), int(longHex.size() - 1)), result)
        << length;
    if (result == 0)
      EXPECT_STREQ(out.data(), longText.c_str());
    else
      EXPECT_EQ(out[0], '#');
  }
}

TEST(AES, TokenKeysAreTheConfiguredCharactersFollowedByNuls) {
  // The limit of 16 keeps the scan inside the array even if a key had no NUL.
  EXPECT_EQ(strnlen(reinterpret_cast<const char*>(AES_SNACK_KEY), 16), 7u);
  EXPECT_EQ(strnlen(reinterpret_cast<const char*>(AES_JUICE_KEY), 16), 8u);
  for (int i = 7; i < 16; ++i) EXPECT_EQ(AES_SNACK_KEY[i], 0);
  // An IV with fewer than 16 characters, filled up with NULs, would fail here.
  for (int i = 0; i < 16; ++i) EXPECT_GE(AES_IV[i], 32) << i;
}

TEST(AES, HexDigits) {
  unsigned char bytes[8];
  // With three digits the A stands alone as 0x0A and BC forms the second byte; the NUL lands in
  // bytes[2].
  EXPECT_EQ(FromHex("ABC", bytes, 3), 2);
  EXPECT_EQ(bytes[0], 0x0A);
  EXPECT_EQ(bytes[1], 0xBC);
  EXPECT_EQ(bytes[2], 0);
  // Both letter cases read alike, and the pair zG still counts as a byte, with the value 0.
  EXPECT_EQ(FromHex("fFzG", bytes, 4), 2);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0x00);

  const unsigned char in[] = {0x00, 0x1f, 0xab, 0xff};
  char out[16];
  // Starting at 1 skips the 0x00, and three bytes become six digits.
  ToHex(in, 1, 3, out);
  EXPECT_STREQ(out, "1FABFF");
}

}  // namespace
