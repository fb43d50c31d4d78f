/*
 * Exercises the cache file's sizing, its creation on disk and the order in which slots are handed
 * out. The slot tests share a fixture with room for three slots, small enough to fill, so that
 * eviction starts with the fourth request. Blocks are written without an owner, so freeing a slot
 * calls back into no block set. The last test starts with a file that cannot be created and then
 * clears the obstacle.
 */
#include "CCacheFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "CCacheBlockSMB.h"
#include "TestEnvironment.h"
#include "testsupport/BlockCacheTestSupport.h"

using namespace blockcache_test;

TEST(CCacheFileSize, HalfTheFreeSpaceInWholeSlotsWhenLessThanTheMaximumIsFree) {
  struct Case {
    unsigned long long freeBytes;
    long long maxSize;
    long long expected;
  };
  // The 150000000 row keeps the full maximum because it fits, even though half the free space
  // would be less. For 131071, half is 65535, one byte short of a slot, so the size is 0.
  const Case cases[] = {
      {104857600ULL, CCacheFile::kDefaultCacheSize, 104857600},
      {150000000ULL, CCacheFile::kDefaultCacheSize, 104857600},
      {100000000ULL, CCacheFile::kDefaultCacheSize, 49938432},
      {131071ULL, CCacheFile::kDefaultCacheSize, 0},
      {0ULL, CCacheFile::kDefaultCacheSize, 0},
      {1ULL << 40, 3 * kSlot + 100, 3 * kSlot},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CCacheFile::CacheSizeFor(c.freeBytes, c.maxSize), c.expected) << c.freeBytes;
}

TEST(CCacheFile, CreatesTheCacheFileEmptyAndAllocatedInTheEngineDataDirectory) {
  kc::testing::TempHome home;
  const auto path = EngineDataDir(home.dataHome()) / "_SMB_CACHE_.0";
  std::filesystem::create_directories(path.parent_path());
  // Old content at the path must be gone after construction, which the zero bytes read below
  // confirm.
  WriteWholeFile(path, "left over from a run that crashed");

  CCacheFile file;
  // Needs a volume with at least the default cache size free; with less, the size would be halved
  // free space.
  EXPECT_EQ(file.GetCacheSize(), CCacheFile::kDefaultCacheSize);
  EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(CCacheFile::kDefaultCacheSize));
  char head[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(file.Load(0, head, sizeof head));
  EXPECT_EQ(std::string(head, sizeof head), std::string(sizeof head, '\0'));

  file.DeleteCacheFile();
  EXPECT_FALSE(std::filesystem::exists(path));
}

class CCacheFileSlots : public ::testing::Test {
 protected:
  // Assigns and writes a block of file 1 into the slot.
  static void Fill(CCacheBlockSMB* slot, unsigned int block) {
    // Assigning comes first, since Save accepts only the generation of the current assignment.
    // Save then ends the reservation, which makes the slot evictable.
    const auto generation = slot->SetInfo(nullptr, 1, block, kSlot);
    ASSERT_TRUE(slot->Save(BlockBytes(1, block).data(), generation));
  }

  // Declared before the cache file, so the temporary home exists before the file is created and is
  // destroyed after it.
  kc::testing::TempHome home_;
  CCacheFile file_{3 * kSlot};
};

TEST_F(CCacheFileSlots, HandsOutFreshSlotsThenEvictsTheLeastRecentlyUsed) {
  CCacheBlockSMB* slots[3];
  for (int i = 0; i < 3; ++i) {
    slots[i] = file_.GetEmptyBlock();
    ASSERT_NE(slots[i], nullptr);
    EXPECT_EQ(slots[i]->GetCacheOffset(), i * kSlot);
    Fill(slots[i], i);
  }
  std::vector<char> buffer(kSlot);
  ASSERT_EQ(slots[0]->Load(buffer.data(), kSlot, 1, 0), kSlot);  // block 0 is now the most recent

  CCacheBlockSMB* evicted = file_.GetEmptyBlock();
  // The load above gave slot 0 a newer tick than the other two, which leaves slot 1 as the oldest.
  EXPECT_EQ(evicted, slots[1]);
  EXPECT_EQ(evicted->GetFileNo(), 0u);
  EXPECT_EQ(slots[1]->Load(buffer.data(), kSlot, 1, 1), 0u);
}

TEST_F(CCacheFileSlots, FreedSlotsGoFirstInTableOrder) {
  CCacheBlockSMB* slots[3];
  for (int i = 0; i < 3; ++i) {
    slots[i] = file_.GetEmptyBlock();
    Fill(slots[i], i);
  }
  slots[2]->Free();
  slots[0]->Free();
  EXPECT_EQ(slots[0]->GetLastAccessTime(), 0u);
  // Both freed slots have tick 0, so the table order decides, not the order in which they were
  // freed.
  EXPECT_EQ(file_.GetEmptyBlock(), slots[0]);
  EXPECT_EQ(file_.GetEmptyBlock(), slots[2]);
}

// A slot handed out and not yet written is as busy as one being read: it is passed over,
// and when every slot is busy there is none to give.
TEST_F(CCacheFileSlots, BusySlotsAreNeverEvicted) {
  CCacheBlockSMB* slots[3];
  for (int i = 0; i < 3; ++i) slots[i] = file_.GetEmptyBlock();
  Fill(slots[1], 1);

  // Slots 0 and 2 have older ticks but are still reserved, so the scan passes over both.
  EXPECT_EQ(file_.GetEmptyBlock(), slots[1]);
  // Slot 1 was reserved again by the call before, so now all three are busy.
  EXPECT_EQ(file_.GetEmptyBlock(), nullptr);

  Fill(slots[0], 0);
  Fill(slots[1], 1);
  Fill(slots[2], 2);
  EXPECT_EQ(file_.GetEmptyBlock(), slots[0]);
}

TEST_F(CCacheFileSlots, GetThisBlockCreatesSlotsUpToAnAlignedOffsetInsideTheCache) {
  // An offset equal to the cache size is already outside it.
  EXPECT_EQ(file_.GetThisBlock(3 * kSlot), nullptr);
  EXPECT_EQ(file_.GetThisBlock(kSlot + 1), nullptr);
  EXPECT_EQ(file_.GetThisBlock(-kSlot), nullptr);

  CCacheBlockSMB* second = file_.GetThisBlock(kSlot);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetCacheOffset(), kSlot);
  EXPECT_EQ(file_.GetThisBlock(kSlot), second);
  // This slot was created on the way to the second one, so it is found, not added, and the next
  // fresh slot starts at the third offset.
  CCacheBlockSMB* first = file_.GetThisBlock(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetCacheOffset(), 0);

  CCacheBlockSMB* next = file_.GetEmptyBlock();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetCacheOffset(), 2 * kSlot);
}

TEST(CCacheFile, KeepsTryingToCreateAFileItCouldNotCreate) {
  kc::testing::TempHome home;
  const auto dir = EngineDataDir(home.dataHome());
  WriteWholeFile(dir, "a file where the directory should be");

  CCacheFile file(2 * kSlot);
  const std::vector<char> bytes = BlockBytes(4, 0);
  CCacheBlockSMB* slot = file.GetEmptyBlock();
  // Handing out a slot needs only a cache size, not an open file, so the failure shows first in
  // Save.
  ASSERT_NE(slot, nullptr);
  // SetInfo runs before Save is entered, as its result is an argument, so the generation is
  // current. The failed write then frees the slot.
  EXPECT_FALSE(slot->Save(bytes.data(), slot->SetInfo(nullptr, 4, 0, kSlot)));
  EXPECT_EQ(slot->GetFileNo(), 0u);

  std::filesystem::remove(dir);
  slot = file.GetEmptyBlock();
  // With the obstacle gone, this Save creates the directory and the file before it writes.
  ASSERT_TRUE(slot->Save(bytes.data(), slot->SetInfo(nullptr, 4, 0, kSlot)));
  std::vector<char> buffer(kSlot);
  EXPECT_EQ(slot->Load(buffer.data(), kSlot, 4, 0), kSlot);
  EXPECT_EQ(buffer, bytes);
  EXPECT_TRUE(std::filesystem::exists(dir / "_SMB_CACHE_.0"));
}
