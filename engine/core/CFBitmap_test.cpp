// A peer's block bitmap: what it accepts, how updates combine and which blocks it reports.
#include "CFBitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr long long kBlock = 65536;

TEST(CFBitmapTest, RefusesAnEmptyOrSizelessBitmap) {
  const unsigned char bits[] = {0xFF};
  CFBitmap bitmap;
  EXPECT_FALSE(bitmap.SetData(nullptr, 1, kBlock));
  EXPECT_FALSE(bitmap.SetData(bits, 0, kBlock));
  EXPECT_FALSE(bitmap.SetData(bits, 1, 0));
  EXPECT_EQ(bitmap.GetCount(), 0);
  EXPECT_FALSE(bitmap.ExistBlockNum(0));
}

TEST(CFBitmapTest, UpdatesOnlyAddBlocksAndALongerOneExtendsTheBitmap) {
  CFBitmap bitmap;
  const unsigned char first[] = {0x80, 0x01};  // blocks 0 and 15
  ASSERT_TRUE(bitmap.SetData(first, 2, 16 * kBlock));

  const unsigned char shorter[] = {0x40};  // block 1; the size given is not taken
  ASSERT_TRUE(bitmap.SetData(shorter, 1, kBlock));
  EXPECT_EQ(bitmap.GetCount(), 2);
  EXPECT_EQ(bitmap.GetFileSize(), 16 * kBlock);
  EXPECT_EQ(bitmap.GetNumberOfBits(), 3u);

  const unsigned char longer[] = {0x00, 0x00, 0x80};  // block 16, with the new size
  ASSERT_TRUE(bitmap.SetData(longer, 3, 17 * kBlock));
  EXPECT_EQ(bitmap.GetCount(), 3);
  EXPECT_EQ(bitmap.GetFileSize(), 17 * kBlock);
  EXPECT_EQ(bitmap.GetNumberOfBits(), 4u);

  struct Case {
    long long offset;
    bool exists;
  };
  const Case cases[] = {
      {0, true},           {kBlock - 1, true},   {kBlock, true}, {2 * kBlock, false}, {15 * kBlock + 5, true},
      {16 * kBlock, true}, {17 * kBlock, false}, {-1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(bitmap.ExistBlockNum(c.offset), c.exists) << c.offset;
}

TEST(CFBitmapTest, NeitherTheFileSizeNorTheBitmapsEndIsPassed) {
  const unsigned char allSet[] = {0xFF};
  struct Case {
    long long fileSize;
    long long offset;
    bool exists;
  };
  const Case cases[] = {
      {3 * kBlock, 3 * kBlock, true},       // at the size
      {3 * kBlock, 3 * kBlock + 1, false},  // past the size, though its bit is set
      {100 * kBlock, 7 * kBlock, true},
      {100 * kBlock, 8 * kBlock, false},  // within the size, past the bitmap
  };
  for (const Case& c : cases) {
    CFBitmap bitmap;
    ASSERT_TRUE(bitmap.SetData(allSet, 1, c.fileSize));
    EXPECT_EQ(bitmap.ExistBlockNum(c.offset), c.exists) << c.fileSize << " " << c.offset;
  }
}

}  // namespace
