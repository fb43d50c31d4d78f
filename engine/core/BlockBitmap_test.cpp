/*
 * Compares the bitmap functions' results with exact byte strings.
 */
#include "BlockBitmap.h"

#include <gtest/gtest.h>

TEST(BlockBitmap, MarksBlocksMostSignificantBitFirst) {
  std::string bitmap;
  for (unsigned int block : {0u, 1u, 9u}) BlockBitmap::Set(bitmap, block);
  // Blocks 0 and 1 give 0x80 | 0x40 = 0xC0; block 9 is the second byte's next-to-top bit, 0x40.
  EXPECT_EQ(bitmap, std::string("\xC0\x40", 2));

  struct Case {
    unsigned long long count;
    std::string expected;
  };
  const Case cases[] = {{0, ""}, {1, "\x80"}, {2, "\xC0"}, {8, "\xFF"}, {9, std::string("\xFF\x80", 2)}};
  for (const Case& c : cases) EXPECT_EQ(BlockBitmap::FirstBlocks(c.count), c.expected) << c.count;
}

TEST(BlockBitmap, MergeIsAByteWiseOrAsLongAsTheLonger) {
  const std::string oneByte("\x80", 1);
  // The explicit length keeps the leading zero byte, where a plain literal would end.
  const std::string twoBytes("\x00\x01", 2);
  EXPECT_EQ(BlockBitmap::Merge(oneByte, twoBytes), std::string("\x80\x01", 2));
  EXPECT_EQ(BlockBitmap::Merge(twoBytes, oneByte), std::string("\x80\x01", 2));
  EXPECT_EQ(BlockBitmap::Merge("", ""), "");
}
