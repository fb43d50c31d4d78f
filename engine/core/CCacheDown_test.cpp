/*
 * Checks the block counting of CCacheDown and its reads against real files in a temporary home.
 * One test drives the counters without a file, one runs a table of file sizes and requests, and
 * one deletes the file between two reads. Each looks at the count or bitmap afterwards, because a
 * failed read has to empty the source as well as return 0.
 */
#include "CCacheDown.h"

#include <gtest/gtest.h>

#include <functional>

#include "CUtility.h"
#include "TestEnvironment.h"
#include "testsupport/BlockCacheTestSupport.h"

using namespace blockcache_test;

namespace {

TEST(CCacheDown, CountsBlocksOnlyInOrder) {
  CCacheDown source(1, u"");
  // Block 3 arrives while the last block is 1, so it is dropped and the count stays at 2.
  for (unsigned int block : {0u, 1u, 3u}) source.Save(block, kSlot, nullptr);
  EXPECT_EQ(source.GetCount(), 2u);
  EXPECT_EQ(source.GetLastBlock(), 1);
  EXPECT_TRUE(source.HasBlock(1));
  EXPECT_FALSE(source.HasBlock(3));

  source.Save(2, 100, nullptr);
  EXPECT_EQ(source.GetCount(), 3u);
  EXPECT_EQ(source.GetCacheSize(), 2ULL * kSlot + 100);
  // Three blocks set the top three bits of the first byte, 1110 0000, which is E0.
  EXPECT_EQ(source.GetBitmapInfo(), std::string("\xE0", 1));

  source.Reset();
  EXPECT_EQ(source.GetCount(), 0u);
  EXPECT_EQ(source.GetBitmapInfo(), "");
  EXPECT_FALSE(source.HasBlock(0));
}

TEST(CCacheDown, ServesBlocksFromTheLocalFile) {
  struct Case {
    const char* name;
    long long fileSize;       // the local file; -1: none
    long long companionSize;  // the ".plxdata" companion; -1: none
    unsigned long long setSize;
    unsigned int block;
    unsigned int askedSize;
    unsigned int expectedLoaded;
    unsigned int countAfter;
    std::string bitmapAfter;
  };
  // The ninth block opens a second bitmap byte with its top bit, hence FF 80. In the last row
  // three blocks are declared but the file holds one, so block 2 lies past its end: the read gets
  // nothing and the source is emptied.
  const Case cases[] = {
      {"two whole blocks", 2 * kSlot, -1, 2 * kSlot, 1, kSlot, kSlot, 2, "\xC0"},
      {"one byte into a third block", 2 * kSlot + 1, -1, 2 * kSlot + 1, 2, kSlot, 1, 3, "\xE0"},
      {"nine blocks", 9 * kSlot, -1, 9 * kSlot, 8, kSlot, kSlot, 9, std::string("\xFF\x80", 2)},
      {"a request beyond 64 KiB", 3 * kSlot, -1, 3 * kSlot, 0, 3 * kSlot, kSlot, 3, "\xE0"},
      {"a short request", kSlot, -1, kSlot, 0, 10, 10, 1, "\x80"},
      {"a block past the last one", kSlot, -1, kSlot, 1, kSlot, 0, 1, "\x80"},
      {"only the companion", -1, 2 * kSlot, 2 * kSlot, 1, kSlot, kSlot, 2, "\xC0"},
      {"no file at all", -1, -1, 2 * kSlot, 0, kSlot, 0, 0, ""},
      {"a file shorter than counted", kSlot, -1, 3 * kSlot, 2, kSlot, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kc::testing::TempHome home;
    const auto path = home.path() / "download.bin";
    if (c.fileSize >= 0) WriteWholeFile(path, LocalFileBytes(c.fileSize));
    if (c.companionSize >= 0) WriteWholeFile(path.string() + ".plxdata", LocalFileBytes(c.companionSize));

    CCacheDown source(1, CUtility::a2w(path.string()));
    source.Set(c.setSize);
    // The filler value shows below that Load wrote nothing beyond the bytes it reported. Three
    // slots leave room for that check even after a full block.
    std::vector<char> buffer(3 * kSlot, '\x01');
    const unsigned int loaded = source.Load(c.block, c.askedSize, buffer.data());

    EXPECT_EQ(loaded, c.expectedLoaded);
    const std::vector<char> expected = BlockBytes(1, c.block, c.expectedLoaded);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_EQ(buffer[loaded], '\x01');
    EXPECT_EQ(source.GetCount(), c.countAfter);
    EXPECT_EQ(source.GetBitmapInfo(), c.bitmapAfter);
  }
}

TEST(CCacheDown, ALocalFileDeletedMeanwhileEmptiesTheSource) {
  kc::testing::TempHome home;
  const auto path = home.path() / "download.bin";
  WriteWholeFile(path, LocalFileBytes(kSlot + 5));
  CCacheDown source(3, u"");
  source.ChangeFilePath(CUtility::a2w(path.string()).c_str());
  source.Save(0, kSlot, nullptr);
  source.Save(1, 5, nullptr);
  EXPECT_EQ(source.GetFileSize(), kSlot + 5ULL);

  std::vector<char> buffer(kSlot);
  // A whole slot is asked for, but the last block was counted with 5 bytes.
  EXPECT_EQ(source.Load(1, kSlot, buffer.data()), 5u);
  std::filesystem::remove(path);
  // Neither the file nor a companion can be opened now, so this read also resets the counts.
  EXPECT_EQ(source.Load(0, kSlot, buffer.data()), 0u);
  EXPECT_EQ(source.GetCount(), 0u);
  EXPECT_FALSE(source.HasBlock(0));
  EXPECT_EQ(source.Load(0, kSlot, nullptr), 0u);
}

}  // namespace
