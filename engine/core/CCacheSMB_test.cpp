/*
 * Runs block sets against a cache file of three slots and checks loaded bytes, counts, bitmaps,
 * block lists and the labels of the slots themselves. Each test builds its sets over the fixture's
 * cache file and compares what it loads with bytes computed from file number, block and size. With
 * so few slots, a handful of saves is enough to force eviction and the reuse of freed slots.
 */
#include "CCacheSMB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "CCacheBlockSMB.h"
#include "CCacheFile.h"
#include "CUtility.h"
#include "CacheIndexRecords.h"
#include "TestEnvironment.h"
#include "testsupport/BlockCacheTestSupport.h"

using namespace blockcache_test;

namespace {

class CCacheSMBTest : public ::testing::Test {
 protected:
  void SaveBlock(CCacheSMB& set, unsigned int block, unsigned int size = kSlot) {
    set.Save(block, size, BlockBytes(set.GetFileNo(), block, size).data());
  }

  // The block as loaded through the set with a 64 KiB buffer; empty when it is not delivered.
  static std::vector<char> Loaded(CCacheSMB& set, unsigned int block) {
    std::vector<char> buffer(kSlot);
    // Load returns the number of bytes delivered, so a miss shrinks the buffer to an empty vector,
    // which the tests compare against.
    buffer.resize(set.Load(block, kSlot, buffer.data()));
    return buffer;
  }

  // Overwrites one byte directly in the file, behind the cache's back, so that only the checksum
  // can notice. The byte lies 100 past the slot's start, so the block must be longer than that for
  // the change to count.
  void CorruptSlot(const CCacheBlockSMB* slot) {
    std::fstream file(CUtility::w2a(cacheFile_.GetCacheFilePath()),
                      std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(slot->GetCacheOffset() + 100);
    file.put('\x5A');
  }

  // The order of these members matters: home_ is built before cacheFile_ and destroyed after it,
  // so it exists for the cache file's whole life.
  kc::testing::TempHome home_;
  CCacheFile cacheFile_{3 * kSlot};
};

TEST_F(CCacheSMBTest, SavedBlocksLoadBackAndShowInTheBitmap) {
  CCacheSMB set(&cacheFile_, 42);
  SaveBlock(set, 0);
  SaveBlock(set, 1);
  SaveBlock(set, 9, 1000);
  SaveBlock(set, 9, 2000);  // held already: nothing changes

  EXPECT_EQ(set.GetCount(), 3u);
  // Blocks 0 and 1 are the two top bits of the first byte, C0; block 9 is the second bit from the
  // top in the second byte, 40.
  EXPECT_EQ(set.GetBitmapInfo(), std::string("\xC0\x40", 2));
  EXPECT_EQ(Loaded(set, 1), BlockBytes(42, 1));
  // The first 1000 bytes offered for block 9 are still there, so the second save with 2000 was
  // refused rather than merged.
  EXPECT_EQ(Loaded(set, 9), BlockBytes(42, 9, 1000));
  EXPECT_EQ(Loaded(set, 2), std::vector<char>());
  EXPECT_EQ(CCacheSMB(&cacheFile_, 43).GetBitmapInfo(), "");
}

TEST_F(CCacheSMBTest, TheFirstBlockPastCapacityEvictsTheLeastRecentlyUsed) {
  CCacheSMB first(&cacheFile_, 1);
  CCacheSMB second(&cacheFile_, 2);
  SaveBlock(first, 0);
  SaveBlock(second, 0);
  SaveBlock(first, 1);
  // This load makes block 0 of the first set recently used, which leaves block 0 of the second set
  // as the oldest of the three slots.
  ASSERT_FALSE(Loaded(first, 0).empty());

  SaveBlock(second, 1);

  EXPECT_FALSE(second.HasBlock(0));
  // The eviction took block 0 out as block 1 came in; a count of 2 would mean that the evicted
  // entry was left behind.
  EXPECT_EQ(second.GetCount(), 1u);
  EXPECT_EQ(Loaded(second, 1), BlockBytes(2, 1));
  EXPECT_EQ(Loaded(first, 0), BlockBytes(1, 0));
  EXPECT_EQ(Loaded(first, 1), BlockBytes(1, 1));
}

TEST_F(CCacheSMBTest, ACorruptedSlotFailsItsCrcAndLeavesTheSet) {
  CCacheSMB set(&cacheFile_, 5);
  SaveBlock(set, 3);
  CorruptSlot(set.GetBlock(3));

  // The load itself finds the damage: it delivers nothing and drops the entry, which the next two
  // checks rely on.
  EXPECT_EQ(Loaded(set, 3), std::vector<char>());
  EXPECT_FALSE(set.HasBlock(3));
  EXPECT_EQ(set.GetCount(), 0u);
}

TEST_F(CCacheSMBTest, AShortRequestGetsThatManyBytesAndKeepsTheSlot) {
  CCacheSMB set(&cacheFile_, 5);
  SaveBlock(set, 0, 5000);
  std::vector<char> buffer(100, '\x01');
  EXPECT_EQ(set.Load(0, 10, buffer.data()), 10u);
  const std::vector<char> expected = BlockBytes(5, 0, 10);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
  // The byte just past the ten requested keeps its filler value, so Load wrote no more than it was
  // asked for.
  EXPECT_EQ(buffer[10], '\x01');
  // The block is still whole after the short read: all 5000 bytes come back, so a partial request
  // does not count as a damaged slot.
  EXPECT_EQ(Loaded(set, 0), BlockBytes(5, 0, 5000));
}

TEST_F(CCacheSMBTest, ASlotAnswersOnlyForTheFileAndBlockItHolds) {
  CCacheSMB set(&cacheFile_, 5);
  SaveBlock(set, 2);
  CCacheBlockSMB* slot = set.GetBlock(2);
  std::vector<char> buffer(kSlot);
  // Asking the slot directly goes round the map, as a caller would with a pointer that has gone
  // out of date. The slot must compare both numbers itself, and a refusal must not cost the block
  // its place.
  EXPECT_EQ(slot->Load(buffer.data(), kSlot, 6, 2), 0u);
  EXPECT_EQ(slot->Load(buffer.data(), kSlot, 5, 3), 0u);
  EXPECT_EQ(slot->Load(buffer.data(), kSlot, 5, 2), kSlot);
  EXPECT_TRUE(set.HasBlock(2));
}

// An invalidated slot must be empty at once: were it still marked with its block, evicting it
// later would take the block's new slot out of the set.
TEST_F(CCacheSMBTest, FreeingABlockEmptiesItsSlotBeforeTheBlockIsSavedAgain) {
  CCacheSMB set(&cacheFile_, 8);
  SaveBlock(set, 5);
  CCacheBlockSMB* oldSlot = set.GetBlock(5);
  set.FreeBlock(5);
  EXPECT_EQ(set.GetCount(), 0u);
  EXPECT_EQ(oldSlot->GetFileNo(), 0u);
  // Freeing a block that is no longer entered must leave the count at 0; an unsigned count lowered
  // once more would wrap around.
  set.FreeBlock(5);
  EXPECT_EQ(set.GetCount(), 0u);

  SaveBlock(set, 5);
  SaveBlock(set, 6);
  SaveBlock(set, 7);  // the cache is full: this takes the freed slot

  EXPECT_EQ(set.GetCount(), 3u);
  EXPECT_EQ(Loaded(set, 5), BlockBytes(8, 5));
  EXPECT_EQ(Loaded(set, 7), BlockBytes(8, 7));
}

// A block read from the cloud is entered first and written after its caller was answered.
TEST_F(CCacheSMBTest, AReservedBlockIsMissedUntilWrittenAndALateWriteNeverLandsInAnotherBlock) {
  CCacheSMB set(&cacheFile_, 8);
  const CCacheSMB::ReservedBlock reserved = set.Reserve(5, kSlot);
  ASSERT_NE(reserved.slot, nullptr);
  EXPECT_TRUE(set.HasBlock(5));
  // The entry exists but has no bytes yet, so the load misses and, unlike a failed checksum,
  // leaves the entry in place for the write that follows.
  EXPECT_EQ(Loaded(set, 5), std::vector<char>());
  EXPECT_EQ(set.Reserve(5, kSlot).slot, nullptr);  // entered once
  EXPECT_TRUE(reserved.slot->Save(BlockBytes(8, 5).data(), reserved.generation));
  EXPECT_EQ(Loaded(set, 5), BlockBytes(8, 5));

  // Invalidated before its bytes came: they are dropped, and the slot serves again afterwards.
  const CCacheSMB::ReservedBlock stale = set.Reserve(6, kSlot);
  ASSERT_NE(stale.slot, nullptr);
  set.FreeBlock(6);
  EXPECT_FALSE(stale.slot->Save(BlockBytes(8, 6).data(), stale.generation));
  EXPECT_FALSE(set.HasBlock(6));
  EXPECT_EQ(Loaded(set, 6), std::vector<char>());
  for (unsigned int block : {7u, 9u, 10u}) SaveBlock(set, block);  // three slots: every one is used
  // Block 5 holds one slot, so blocks 7, 9 and 10 fill the two free ones and evict one. File
  // number 8 shows that the stale slot is in use again.
  EXPECT_EQ(stale.slot->GetFileNo(), 8u);
  // Which of the new blocks landed in this slot is not fixed here, so the slot is asked for its
  // number.
  EXPECT_EQ(Loaded(set, stale.slot->GetBlockNum()), BlockBytes(8, stale.slot->GetBlockNum()));
}

TEST_F(CCacheSMBTest, ClosedAndDestroyedSetsLeaveNoSlotPointingAtThem) {
  auto gone = std::make_unique<CCacheSMB>(&cacheFile_, 1);
  SaveBlock(*gone, 0);
  SaveBlock(*gone, 1);
  CCacheSMB closed(&cacheFile_, 2);
  SaveBlock(closed, 0);
  // The two sets hold all three slots between them; one gives its slot back through Close, the
  // other through its destructor below.
  closed.Close();
  EXPECT_EQ(closed.GetCount(), 0u);
  EXPECT_FALSE(closed.HasBlock(0));
  gone.reset();

  CCacheSMB next(&cacheFile_, 3);
  // Four saves into three slots reuse each slot and evict once. A slot still pointing at the
  // destroyed set would reach into freed memory here.
  for (unsigned int block = 0; block < 4; ++block) SaveBlock(next, block);
  EXPECT_EQ(next.GetCount(), 3u);
  EXPECT_EQ(Loaded(next, 3), BlockBytes(3, 3));
}

TEST_F(CCacheSMBTest, BlockListsRoundTripAndPointIntoTheCacheFile) {
  CCacheSMB set(&cacheFile_, 9);
  SaveBlock(set, 4, 300);
  SaveBlock(set, 1);
  std::stringstream list;
  ASSERT_TRUE(set.SaveBlocks(list));

  const std::string bytes = list.str();
  // Two records of 24 bytes behind the four-byte count make 52 bytes.
  ASSERT_EQ(bytes.size(), 4 + 2 * sizeof(CACHE_BLOCK_RECORD));
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
  CACHE_BLOCK_RECORD first{};
  std::memcpy(&first, bytes.data() + 4, sizeof first);
  // Block 4 was saved first, yet block 1 leads the list, because the records follow block order
  // and not the order of saving.
  EXPECT_EQ(first.blockNumber, 1u);
  EXPECT_EQ(first.blockSize, kSlot);
  EXPECT_EQ(first.cacheOffset, set.GetBlock(1)->GetCacheOffset());
  const std::vector<char> expected = BlockBytes(9, 1);
  EXPECT_EQ(first.crc, CUtility::GetCRCValue(reinterpret_cast<const unsigned char*>(expected.data()), kSlot));

  // Closing gives up the slots but leaves their bytes in the cache file, where the restored set
  // finds them by offset.
  set.Close();
  CCacheSMB restored(&cacheFile_, 9);
  ASSERT_TRUE(restored.LoadBlocks(list));
  // Block 1 is the bit 40 and block 4 the bit 08, together 48.
  EXPECT_EQ(restored.GetBitmapInfo(), std::string("\x48", 1));
  EXPECT_EQ(Loaded(restored, 4), BlockBytes(9, 4, 300));
}

// Blocks read back from an index point into a cache file emptied since: only a block whose
// bytes really were zeros passes its check.
TEST_F(CCacheSMBTest, BlocksReadBackFromAnIndexAreCheckedAgainstTheEmptiedFile) {
  const std::string zeros(500, '\0');
  const std::vector<char> data = BlockBytes(1, 1, 500);
  const CACHE_BLOCK_RECORD records[] = {
      {0, 500, 0, CUtility::GetCRCValue(reinterpret_cast<const unsigned char*>(zeros.data()), 500), 0},
      {1, 500, kSlot, CUtility::GetCRCValue(reinterpret_cast<const unsigned char*>(data.data()), 500), 0},
      {2, 500, 3 * kSlot, 0, 0},  // beyond this cache: skipped
  };
  std::stringstream list;
  const uint32_t count = 3;
  list.write(reinterpret_cast<const char*>(&count), sizeof count);
  list.write(reinterpret_cast<const char*>(records), sizeof records);

  CCacheSMB set(&cacheFile_, 1);
  ASSERT_TRUE(set.LoadBlocks(list));
  // Loading the list does not check any contents, so block 1 shows in the bitmap until the first
  // load compares its checksum and drops it.
  EXPECT_EQ(set.GetBitmapInfo(), std::string("\xC0", 1));
  EXPECT_EQ(Loaded(set, 0), std::vector<char>(500, '\0'));
  EXPECT_EQ(Loaded(set, 1), std::vector<char>());
  EXPECT_FALSE(set.HasBlock(1));

  // The count promises two records, but 30 bytes hold one of 24 and 6 bytes of the next, so the
  // second read falls short.
  std::stringstream truncated(std::string("\x02\x00\x00\x00", 4) + std::string(30, '\0'));
  CCacheSMB other(&cacheFile_, 2);
  EXPECT_FALSE(other.LoadBlocks(truncated));
  // A fresh empty stream does not report its end until something is read, so here it is reading
  // the count that fails.
  std::stringstream empty;
  EXPECT_FALSE(other.LoadBlocks(empty));
}

TEST_F(CCacheSMBTest, DiagnosticsPrintTheBitmapAndDumpTheBlocks) {
  CCacheSMB set(&cacheFile_, 77);
  SaveBlock(set, 0, 10);
  SaveBlock(set, 2, 20);
  testing::internal::CaptureStdout();
  set.print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "10100000\nsize : 1\n");

  // SaveFile writes into the current directory, so the test moves into the temporary home for the
  // call and back again afterwards.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(home_.path());
  set.SaveFile();
  std::filesystem::current_path(previous);
  // The dump is 30 bytes, block 0 directly followed by block 2, with no gap for the absent block
  // 1.
  std::vector<char> expected = BlockBytes(77, 0, 10);
  const std::vector<char> second = BlockBytes(77, 2, 20);
  expected.insert(expected.end(), second.begin(), second.end());
  const std::string dumped = ReadWholeFile(home_.path() / "77d");
  EXPECT_EQ(std::vector<char>(dumped.begin(), dumped.end()), expected);
}

}  // namespace
