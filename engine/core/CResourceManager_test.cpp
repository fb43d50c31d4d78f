/*
 * Exercises CResourceManager through its public calls on real files in a temporary home. The index
 * tests compose index bytes by hand or let a manager write them, then construct a manager and
 * check what it lists and loads; the others save, reserve, invalidate and load directly, the last
 * one from four threads. The bytes expected of a block depend on the file number given to
 * BlockBytes, and local files hold those of number 1, so a loaded block shows which source it came
 * from.
 */
#include "CResourceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "Base64.h"
#include "ByteCoding.h"
#include "CCacheDown.h"
#include "CCacheSMB.h"
#include "CUtility.h"
#include "CacheIndexRecords.h"
#include "TestEnvironment.h"
#include "testsupport/BlockCacheTestSupport.h"

using namespace blockcache_test;

namespace {

// Spelled out again rather than shared with the manager, so that an accidental change of the
// format there fails here.
const std::string kMagic = "Ventrix cache info file 0x0001";

// recordedSize is what the index claims and may differ from the file's real size; pathText is
// already Base64.
struct DownloadEntry {
  uint64_t fileNo;
  uint64_t recordedSize;
  std::string pathText;
};

// The download section as the index holds it: the marker, the records, then the texts.
std::string DownloadSection(const std::vector<DownloadEntry>& entries) {
  std::string records;
  std::string texts;
  for (const DownloadEntry& entry : entries) {
    // The length comes from the text itself, so a section built here is consistent; tests that
    // need a wrong length patch the finished bytes.
    records +=
        FixedBytes(CACHE_DOWN_RECORD{entry.fileNo, entry.recordedSize, uint32_t(entry.pathText.size()), 0});
    texts += entry.pathText;
  }
  return "D:" + FixedBytes(uint32_t(entries.size())) + records + texts;
}

std::string PathText(const std::filesystem::path& path) {
  const std::string text = path.string();
  return base64_encode(reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()));
}

std::filesystem::path MakeLocalFile(const std::filesystem::path& path, unsigned long long size) {
  WriteWholeFile(path, LocalFileBytes(size));
  return path;
}

// The buffer shrinks to the bytes delivered, so a block that is not held compares equal to an
// empty vector.
std::vector<char> Loaded(CResourceManager& manager, unsigned long long fileNo, unsigned int block) {
  std::vector<char> buffer(kSlot);
  buffer.resize(manager.Load(fileNo, block, kSlot, buffer.data()));
  return buffer;
}

std::vector<unsigned long long> FileList(CResourceManager& manager) {
  std::vector<unsigned long long> list;
  manager.GetFileList(list);
  return list;
}

class CResourceManagerTest : public ::testing::Test {
 protected:
  // An index is written here before any manager exists, so the directory has to be made first.
  CResourceManagerTest() { std::filesystem::create_directories(dataDir_); }

  void WriteIndex(const std::string& bytes) { WriteWholeFile(indexPath_, bytes); }

  // The order matters: dataDir_ is built from home_, and indexPath_ from dataDir_.
  kc::testing::TempHome home_;
  const std::filesystem::path dataDir_ = EngineDataDir(home_.dataHome());
  const std::filesystem::path indexPath_ = dataDir_ / "_CACHE_INFO_.0";
};

// Of four entries two are intact, one has another size than recorded and one has no file. The two
// intact ones come back in order of file number, not of the index.
TEST_F(CResourceManagerTest, ADownloadIndexRestoresTheFilesThatAreStillThere) {
  // A path of 1949 bytes is what the first 2599 characters of its Base64 text decode to.
  std::filesystem::path longPath = home_.path();
  // Each round adds 201 characters with the separator, and the loop ends with 56 to 256 to go.
  // That leaves 55 to 255 letters for the last name, within the usual limit of 255 for one name.
  while (1949 - longPath.string().size() > 256) {
    longPath /= std::string(200, 'd');
    std::filesystem::create_directory(longPath);
  }
  longPath /= std::string(1949 - longPath.string().size() - 1, 'f');
  ASSERT_EQ(longPath.string().size(), 1949u);
  // The cut falls exactly where the added tail begins: 2599 characters are 649 groups of four, or
  // 1947 bytes, and three characters that give 2 more. The entry is restored only if the text is
  // cut there.
  const std::string longText = PathText(longPath.string() + "/cut off by the limit on path texts");
  ASSERT_GT(longText.size(), 2599u);

  MakeLocalFile(longPath, 100);
  const auto nineBlocks = MakeLocalFile(home_.path() / "nine.bin", 9 * kSlot);
  const auto resized = MakeLocalFile(home_.path() / "resized.bin", 1000);
  WriteIndex(kMagic + DownloadSection({{14, 100, longText},
                                       {11, 9 * kSlot, PathText(nineBlocks)},
                                       {12, 999, PathText(resized)},
                                       {13, 10, PathText(home_.path() / "vanished.bin")}}));

  CResourceManager manager(4 * kSlot);

  EXPECT_FALSE(std::filesystem::exists(indexPath_));
  EXPECT_EQ(FileList(manager), (std::vector<unsigned long long>{11, 14}));
  // Nine blocks are nine bits from the top: one full byte, then 0x80.
  EXPECT_EQ(manager.GetBitmapInfo(11), std::string("\xFF\x80", 2));
  EXPECT_EQ(manager.GetBlockCount(11), 9u);
  EXPECT_EQ(Loaded(manager, 11, 8), BlockBytes(1, 8));
  EXPECT_EQ(Loaded(manager, 14, 0), BlockBytes(1, 0, 100));
  EXPECT_FALSE(manager.HasFile(12));
  EXPECT_FALSE(manager.HasFile(13));
}

TEST_F(CResourceManagerTest, ADamagedIndexRestoresNothingAndIsDeleted) {
  const auto local = MakeLocalFile(home_.path() / "local.bin", 2 * kSlot);
  const std::string goodDownloads = DownloadSection({{5, 2 * kSlot, PathText(local)}});
  const CACHE_BLOCK_RECORD block{0, 100, 0, 0, 0};
  const std::string goodBlocks = "S:" + FixedBytes(int64_t(4 * kSlot)) + FixedBytes(uint32_t(1)) +
                                 FixedBytes(uint64_t(6)) + FixedBytes(uint32_t(1)) + FixedBytes(block);
  std::string countPastTheEnd = goodDownloads;
  // The count follows the two bytes of the marker.
  countPastTheEnd.replace(2, 4, FixedBytes(uint32_t(1000)));
  std::string blockCountPastTheEnd = goodBlocks;
  // The set's block count lies at 22: marker 2, cache size 8, set count 4, file number 8.
  blockCountPastTheEnd.replace(22, 4, FixedBytes(uint32_t(1000)));
  std::string pathPastTheEnd = goodDownloads;
  // The path length follows marker and count, 6 bytes, and the record's two 8-byte numbers. It
  // claims one character more than the section holds.
  pathPastTheEnd.replace(6 + 16, 4, FixedBytes(uint32_t(PathText(local).size() + 1)));

  struct Case {
    const char* name;
    std::string bytes;
  };
  // Several cases pair the damage with an intact section, so a manager that kept what it had read
  // before the damage would list file 6.
  const Case cases[] = {
      {"wrong magic", "Ventrix cache info file 0x0002" + goodBlocks + goodDownloads},
      {"magic only", kMagic},
      {"shorter than the magic", kMagic.substr(0, 10)},
      {"download count past the end", kMagic + goodBlocks + countPastTheEnd},
      {"path text past the end", kMagic + goodBlocks + pathPastTheEnd},
      {"written with a larger cache",
       kMagic + "S:" + FixedBytes(int64_t(5 * kSlot)) + goodBlocks.substr(10) + goodDownloads},
      {"block count past the end", kMagic + blockCountPastTheEnd + goodDownloads},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIndex(c.bytes);
    CResourceManager manager(4 * kSlot);
    EXPECT_EQ(FileList(manager), std::vector<unsigned long long>());
    EXPECT_FALSE(std::filesystem::exists(indexPath_));
  }

  // The same pieces undamaged are restored, so it was the damage that emptied the lists above.
  // Block sets are listed first, hence 6 before 5.
  WriteIndex(kMagic + goodBlocks + goodDownloads);
  CResourceManager manager(4 * kSlot);
  EXPECT_EQ(FileList(manager), (std::vector<unsigned long long>{6, 5}));
}

TEST_F(CResourceManagerTest, ACleanStopKeepsOnlyTheDownloadedFilesForTheNextRun) {
  const auto local = MakeLocalFile(home_.path() / "downloaded.bin", 2 * kSlot + 10);
  CResourceManager* manager = CResourceManager::GetInstance();
  EXPECT_EQ(CResourceManager::GetInstance(), manager);
  manager->ChangeFilePath(7, CUtility::a2w(local.string()).c_str());
  // These saves carry no bytes: they only count the three blocks of a file that is already on
  // disk.
  for (unsigned int block = 0; block < 3; ++block)
    manager->Save(7, 2, block, block < 2 ? kSlot : 10, nullptr);
  manager->Save(8, 1, 0, 100, BlockBytes(8, 0, 100).data());
  // A save of size 0 must not count, so 9 is missing from the list below.
  manager->Save(9, 2, 0, 0, nullptr);
  EXPECT_EQ(FileList(*manager), (std::vector<unsigned long long>{8, 7}));

  CResourceManager::ResetManager();

  EXPECT_FALSE(std::filesystem::exists(dataDir_ / "_SMB_CACHE_.0"));
  // File 8 held a block, yet there is no block section: the destructor drops the sets before it
  // writes.
  EXPECT_EQ(ReadWholeFile(indexPath_), kMagic + DownloadSection({{7, 2 * kSlot + 10, PathText(local)}}));

  manager = CResourceManager::GetInstance();
  EXPECT_FALSE(std::filesystem::exists(indexPath_));
  EXPECT_EQ(FileList(*manager), std::vector<unsigned long long>{7});
  EXPECT_EQ(manager->GetBitmapInfo(7), std::string("\xE0", 1));
  EXPECT_EQ(Loaded(*manager, 7, 2), BlockBytes(1, 2, 10));
  // With the last source closed there is nothing to list, so the stop below creates no index.
  manager->Close(7, 2);
  CResourceManager::ResetManager();

  EXPECT_FALSE(std::filesystem::exists(indexPath_));
}

// Block lists are kept only by an explicit write; read back, they point into a cache file
// emptied since, so their blocks fail the check and go.
TEST_F(CResourceManagerTest, BlockListsReadBackFailTheirCheckAgainstTheNewCacheFile) {
  {
    CResourceManager manager(4 * kSlot);
    manager.Save(8, 1, 0, 100, BlockBytes(8, 0, 100).data());
    manager.Save(8, 1, 2, 100, BlockBytes(8, 2, 100).data());
    // Written before the destructor runs. That one empties the sets and, finding nothing to list,
    // leaves this index in place.
    ASSERT_TRUE(manager.WriteCacheInfo());
  }
  CResourceManager manager(4 * kSlot);
  EXPECT_FALSE(std::filesystem::exists(indexPath_));
  // Blocks 0 and 2 are listed again, 1010 0000. The load of block 2 then fails the check and
  // removes that block alone, which leaves 0x80.
  EXPECT_EQ(manager.GetBitmapInfo(8), std::string("\xA0", 1));
  EXPECT_EQ(Loaded(manager, 8, 2), std::vector<char>());
  EXPECT_EQ(manager.GetBitmapInfo(8), std::string("\x80", 1));
}

TEST_F(CResourceManagerTest, LoadsTheDownloadedFileFirstAndFallsBackToTheCacheFile) {
  const auto local = MakeLocalFile(home_.path() / "both.bin", kSlot + 1);
  CResourceManager manager(4 * kSlot);
  manager.Save(20, 1, 0, kSlot, BlockBytes(20, 0).data());
  manager.Save(20, 1, 3, 50, BlockBytes(20, 3, 50).data());
  ASSERT_NE(manager.Open(20, 2, CUtility::a2w(local.string()).c_str()), nullptr);
  // One byte more than a slot makes a second block. The download thus has blocks 0 and 1 and the
  // cache 0 and 3; they share block 0, which shows who is asked first.
  manager.FindCacheDown(20)->Set(kSlot + 1);

  EXPECT_EQ(manager.GetBitmapInfo(20), std::string("\xD0", 1));
  EXPECT_EQ(manager.GetBlockCount(20), 2u);
  EXPECT_TRUE(manager.HasBlock(20, 1));
  EXPECT_TRUE(manager.HasBlock(20, 3));
  EXPECT_FALSE(manager.HasBlock(20, 2));
  EXPECT_EQ(Loaded(manager, 20, 0), BlockBytes(1, 0));
  EXPECT_EQ(Loaded(manager, 20, 3), BlockBytes(20, 3, 50));

  std::filesystem::remove(local);
  // The source is still in the map but delivers nothing without its file, so the cached copy is
  // used.
  EXPECT_EQ(Loaded(manager, 20, 0), BlockBytes(20, 0));
  EXPECT_EQ(manager.GetBitmapInfo(20), std::string("\x90", 1));

  manager.Invalid(20, 0);
  // Block 9 was never saved; dropping it must change nothing.
  manager.Invalid(20, 9);
  EXPECT_FALSE(manager.HasBlock(20, 0));
  EXPECT_EQ(Loaded(manager, 20, 0), std::vector<char>());
  EXPECT_TRUE(manager.HasFile(20));
  manager.Invalid(20, 3);
  EXPECT_FALSE(manager.HasFile(20));
  EXPECT_EQ(manager.Open(20, 3, nullptr), nullptr);
  EXPECT_EQ(manager.Open(20, 2, nullptr), nullptr);
}

TEST_F(CResourceManagerTest, APendingSaveWritesLaterOrGivesItsSlotBack) {
  CResourceManager manager(2 * kSlot);
  {
    // The cache has two slots. Unless this one comes back when the save is dropped, the two
    // reservations further down cannot both get theirs.
    CPendingBlockSave dropped = manager.Reserve(30, 1, 0, kSlot);
    EXPECT_TRUE(manager.HasBlock(30, 0));
  }
  EXPECT_FALSE(manager.HasBlock(30, 0));

  CPendingBlockSave first = manager.Reserve(30, 1, 0, kSlot);
  CPendingBlockSave second = manager.Reserve(30, 1, 1, 100);
  // Entered but not yet written: a load must deliver nothing rather than whatever the slot holds.
  EXPECT_EQ(Loaded(manager, 30, 0), std::vector<char>());
  first.Write(BlockBytes(30, 0).data());
  second.Write(BlockBytes(30, 1, 100).data());
  second.Write(BlockBytes(31, 1, 100).data());  // written once
  EXPECT_EQ(Loaded(manager, 30, 0), BlockBytes(30, 0));
  EXPECT_EQ(Loaded(manager, 30, 1), BlockBytes(30, 1, 100));

  // Invalidated between the two steps: the bytes are dropped.
  manager.Invalid(30, 0);
  CPendingBlockSave overtaken = manager.Reserve(30, 1, 0, kSlot);
  manager.Invalid(30, 0);
  overtaken.Write(BlockBytes(30, 0).data());
  EXPECT_FALSE(manager.HasBlock(30, 0));
  EXPECT_EQ(Loaded(manager, 30, 0), std::vector<char>());
}

// Savers, readers, invalidations and closes race on a cache of four slots: whatever a load
// delivers must be the bytes of the block asked for.
TEST_F(CResourceManagerTest, ConcurrentUseNeverDeliversAnotherBlocksBytes) {
  // Files 1 to 3 with blocks 0 to 5 give 340 to 345, 380 to 385 and 420 to 425. No two blocks
  // share a size, so a mix-up shows in the length as well.
  auto sizeOf = [](unsigned long long fileNo, unsigned int block) {
    return 300 + unsigned(fileNo) * 40 + block;
  };
  std::atomic<int> wrongBytes{0};
  std::atomic<int> delivered{0};
  {
    CResourceManager manager(4 * kSlot);
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        // Fixed seeds give each thread the same actions in every run; only their interleaving
        // differs.
        std::mt19937 random(t + 1);
        std::vector<char> buffer(kSlot);
        for (int i = 0; i < 3000; ++i) {
          const unsigned long long fileNo = 1 + random() % 3;
          const unsigned int block = random() % 6;
          // Of 20 values 9 save, 8 load, 2 invalidate and 1 closes. The 18 possible blocks compete
          // for four slots, so slots keep changing hands.
          const unsigned int action = random() % 20;
          if (action < 9) {
            manager.Save(fileNo, 1, block, sizeOf(fileNo, block),
                         BlockBytes(fileNo, block, sizeOf(fileNo, block)).data());
          } else if (action < 17) {
            const unsigned int loaded = manager.Load(fileNo, block, kSlot, buffer.data());
            // A miss is a valid outcome: the block may not have been saved yet or may be gone
            // again.
            if (loaded == 0) continue;
            ++delivered;
            buffer.resize(loaded);
            if (buffer != BlockBytes(fileNo, block, sizeOf(fileNo, block))) ++wrongBytes;
            // Back to full size, since the next Load is told that the buffer has room for a whole
            // slot.
            buffer.resize(kSlot);
          } else if (action < 19) {
            manager.Invalid(fileNo, block);
          } else {
            manager.Close(fileNo, 1);
          }
        }
      });
    }
    // Joined inside the scope, so no thread still uses the manager when it is destroyed.
    for (auto& thread : threads) thread.join();
  }
  EXPECT_EQ(wrongBytes, 0);
  // Without this a cache that never delivered a block would pass.
  EXPECT_GT(delivered, 0);
}

}  // namespace
