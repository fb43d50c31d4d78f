/*
 * Drives the listing cache through its public calls and decodes the reply packets it builds, so
 * each test checks the bytes a client would receive as well as the return codes. Small builders
 * make folder entries, bin entries and requests; Select and SelectBin run a look-up, and Read
 * turns the packet into a Page that the assertions compare. The tests cover paging, the loading
 * and empty markers, changes made during a fetch, and when the used-bytes figure stays known. Each
 * test builds its own cache, and within a test the steps build on each other, so their order
 * matters.
 */
#include "CLocalDB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Fields of packed records are read as values (unary plus): gtest's assertions bind references,
// which a packed field cannot safely take.

constexpr uint64_t kFolder = 500;

// Type 2 marks a file. up_ok_flag stays 0, so the cache treats the entry as still uploading until
// a test sets the flag to 1.
UDM_FILEINFO_ITEM_NEW Entry(uint64_t fileNo, uint64_t parent, const std::u16string& name, uint64_t size = 0) {
  UDM_FILEINFO_ITEM_NEW entry{};
  entry.type = 2;
  entry.usr_fileno = fileNo;
  entry.p_no = parent;
  entry.size = size;
  PutWideText(entry.name, name);
  return entry;
}

// The name is "d" plus the last digit of the number, so 100 and 110 are both "d0". That does no
// harm because the bin continues by file number, not by name. The type stays 0 until a test sets
// it.
UDM_FILEINFO_ITEM_DEL BinEntry(uint64_t fileNo, uint64_t size = 0) {
  UDM_FILEINFO_ITEM_DEL entry{};
  entry.usr_fileno = fileNo;
  entry.size = size;
  PutWideText(entry.name, u"d" + std::u16string(1, static_cast<char16_t>(u'0' + fileNo % 10)));
  return entry;
}

// Gives each index its own name, 0 becoming "n100" and 44 "n144". Folder pages continue after a
// matching name, so names within one listing must differ. The range copy widens each char, which
// works because the text is ASCII.
std::u16string NameOf(int i) {
  std::string text = "n" + std::to_string(100 + i);
  return std::u16string(text.begin(), text.end());
}

// An empty name means a first page, with has_next 0. Key 31 must stay the same as the one Read
// expects back in the reply header.
UDM_PKT_FILSEL_REQ_NEW Request(uint64_t folder, uint32_t limit, const std::u16string& after = u"") {
  UDM_PKT_FILSEL_REQ_NEW request{};
  request.head.key = 31;
  request.has_next = after.empty() ? 0 : 1;
  request.p_no = folder;
  request.limit = limit;
  PutWideText(request.name_next, after);
  return request;
}

// A reply in decoded form. For any result but kHit the counts stay 0 and the lists empty, so a
// count of 0 alone does not tell an empty folder from a miss.
struct Page {
  int result = 0;
  int count = 0;
  int more = 0;
  std::vector<uint64_t> fileNos;
  std::vector<std::u16string> names;
};

// Checks the packet's sizes against each other before taking entries out of it. The header's
// length leaves out the 16 header bytes: two 568-byte folder entries give 28 + 1136 = 1164 bytes
// in all and a length of 1148. Fields are copied out with memcpy because they lie at arbitrary
// offsets in a byte buffer. The checks are EXPECT, since ASSERT needs a function that returns
// void.
template <typename Item>
Page Read(int result, const std::vector<uint8_t>& answer) {
  Page page;
  page.result = result;
  if (result != CLocalDB::kHit) return page;
  UDM_PKT_HEAD head;
  std::memcpy(&head, answer.data(), sizeof head);
  EXPECT_EQ(head.key, 31u);
  EXPECT_EQ(head.check, head.ComputeCheck());
  EXPECT_EQ(answer.size(), 16 + head.length);
  std::memcpy(&page.count, answer.data() + 20, 4);
  std::memcpy(&page.more, answer.data() + 24, 4);
  EXPECT_EQ(answer.size(), 28 + page.count * sizeof(Item));
  for (int i = 0; i < page.count; ++i) {
    Item item;
    std::memcpy(&item, answer.data() + 28 + i * sizeof(Item), sizeof item);
    page.fileNos.push_back(+item.usr_fileno);
    page.names.push_back(GetWideText(item.name));
  }
  return page;
}

// Bytes 2 and 3 hold the reply code with the low byte first, so 0x11 then 0x10 reads as 0x1011.
Page Select(CLocalDB& cache, const UDM_PKT_FILSEL_REQ_NEW& request) {
  std::vector<uint8_t> answer;
  int result = cache.SelectFile_LDB(request, answer);
  Page page = Read<UDM_FILEINFO_ITEM_NEW>(result, answer);
  if (result == CLocalDB::kHit) {
    EXPECT_EQ(answer[2], 0x11);
    EXPECT_EQ(answer[3], 0x10);
  }
  return page;
}

// An after of 0 asks for the first page, so file number 0 cannot serve as a continuation here. The
// key 31 is again the one Read checks.
Page SelectBin(CLocalDB& cache, uint32_t limit, uint64_t after) {
  std::vector<uint8_t> answer;
  int result = cache.RecycleBinSelect_LDB(31, limit, after ? 1 : 0, after, answer);
  return Read<UDM_FILEINFO_ITEM_DEL>(result, answer);
}

// File numbers start at 1000 whatever the folder. Filling a second folder in the same cache
// therefore moves the shared numbers out of the first one's listing.
void Fill(CLocalDB& cache, int count, uint64_t folder = kFolder) {
  std::vector<UDM_FILEINFO_ITEM_NEW> entries;
  for (int i = 0; i < count; ++i) entries.push_back(Entry(1000 + i, folder, NameOf(i), 10));
  EXPECT_EQ(cache.SaveFileList(entries.data(), count), count);
}

TEST(CLocalDBTest, FoldersAreMissesUntilFetchedAndEmptyOnesAnswerEmpty) {
  CLocalDB cache;
  EXPECT_EQ(Select(cache, Request(kFolder, 20)).result, CLocalDB::kMiss);
  // An entry made in a folder that was never listed does not make the folder cached.
  cache.InsertFile(Entry(7, kFolder, u"new"));
  EXPECT_EQ(Select(cache, Request(kFolder, 20)).result, CLocalDB::kMiss);

  // The marker gives the folder an index entry, which turns the miss into a hit, and is itself
  // left out of the page. Entry 7 is in the table but was never indexed, so the count is still 0.
  cache.InsertEmptyFake(kFolder);
  Page page = Select(cache, Request(kFolder, 20));
  EXPECT_EQ(page.result, CLocalDB::kHit);
  EXPECT_EQ(page.count, 0);
  EXPECT_EQ(page.more, 0);
}

TEST(CLocalDBTest, PagesWalkTheListingOrderAfterTheContinuationName) {
  CLocalDB cache;
  Fill(cache, 45);
  struct Case {
    uint32_t limit;
    std::u16string after;
    int count;
    int more;
    uint64_t first;
  };
  // With 45 entries, continuing after NameOf(19) skips 1000 to 1019 and lists 1020 to 1039;
  // meeting 1040 beyond the full page sets more. With limit 5 after NameOf(39) exactly five
  // remain, so more stays 0. Continuing after the last name is a hit with no entries, because the
  // name was found.
  const std::vector<Case> cases = {
      {20, u"", 20, 1, 1000},    {20, NameOf(19), 20, 1, 1020}, {20, NameOf(39), 5, 0, 1040},
      {0, u"", 45, 0, 1000},     {500, NameOf(0), 44, 0, 1001}, {5, NameOf(39), 5, 0, 1040},
      {20, NameOf(44), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "limit " << c.limit << " after " << c.after.size());
    Page page = Select(cache, Request(kFolder, c.limit, c.after));
    ASSERT_EQ(page.result, CLocalDB::kHit);
    EXPECT_EQ(page.count, c.count);
    EXPECT_EQ(page.more, c.more);
    if (c.count) {
      EXPECT_EQ(page.fileNos.front(), c.first);
    }
  }
  // Limit 0 asks for a full page, which stops at 115 of the 150 entries.
  Fill(cache, 150, kFolder + 1);
  Page capped = Select(cache, Request(kFolder + 1, 0));
  EXPECT_EQ(capped.count, 115);
  EXPECT_EQ(capped.more, 1);
}

TEST(CLocalDBTest, ALoadingFolderSaysMoreUntilItsLastPage) {
  CLocalDB cache;
  // The marker has to go in before the first page, as it joins a listing only while that is empty.
  // From then on the folder counts as cached.
  cache.InsertMoreFake(kFolder);
  Page loading = Select(cache, Request(kFolder, 20));
  EXPECT_EQ(loading.result, CLocalDB::kHit);
  EXPECT_EQ(loading.count, 0);
  EXPECT_EQ(loading.more, 1);

  // All ten entries fit in a page of 20, so it is the marker that sets more here.
  Fill(cache, 10);
  Page partial = Select(cache, Request(kFolder, 20));
  EXPECT_EQ(partial.count, 10);
  EXPECT_EQ(partial.more, 1);
  // Continuing after a name that has not arrived yet waits for more pages.
  Page notYet = Select(cache, Request(kFolder, 20, u"zzz"));
  EXPECT_EQ(notYet.result, CLocalDB::kHit);
  EXPECT_EQ(notYet.count, 0);
  EXPECT_EQ(notYet.more, 1);

  // Without the marker the listing is complete, so an unknown name now means the continuation is
  // gone instead of not yet here.
  cache.DeleteMoreFake(kFolder);
  EXPECT_EQ(Select(cache, Request(kFolder, 20)).more, 0);
  EXPECT_EQ(Select(cache, Request(kFolder, 20, u"zzz")).result, CLocalDB::kContinuationGone);

  cache.ForgetFolder(kFolder);
  EXPECT_EQ(Select(cache, Request(kFolder, 20)).result, CLocalDB::kMiss);
}

// Entries made, renamed or moved while a folder is still being fetched come again in the
// server's later pages: each is listed once, in the folder the page puts it in.
TEST(CLocalDBTest, LaterPagesDoNotListAnEntryTwice) {
  CLocalDB cache;
  cache.InsertMoreFake(kFolder);
  Fill(cache, 2);
  // SaveFileList indexes an entry even when its folder was not cached before, unlike InsertFile,
  // so this alone makes the second folder listable.
  const UDM_FILEINFO_ITEM_NEW other = Entry(3000, kFolder + 1, u"other");
  cache.SaveFileList(&other, 1);
  // The loading marker makes the folder cached, so the new entry is listed at once. The rename
  // below then puts 1001 behind it, giving 1000, 2000, 1001.
  cache.InsertFile(Entry(2000, kFolder, u"made meanwhile"));
  UDM_PKT_FILUPD_REQ_NEW rename{};
  rename.rename_flag = 1;
  PutWideText(rename.name, u"renamed meanwhile");
  ASSERT_EQ(cache.UpdateFile(1001, rename), 0);

  // Entry 1000 now comes with another parent, so it leaves the first folder and goes behind 3000.
  // Entries 1001 and 2000 keep their places, and 2001 is appended.
  const UDM_FILEINFO_ITEM_NEW laterPage[] = {
      Entry(1000, kFolder + 1, NameOf(0)), Entry(1001, kFolder, u"renamed meanwhile"),
      Entry(2000, kFolder, u"made meanwhile"), Entry(2001, kFolder, u"z")};
  EXPECT_EQ(cache.SaveFileList(laterPage, 4), 4);
  cache.DeleteMoreFake(kFolder);

  EXPECT_EQ(Select(cache, Request(kFolder, 0)).fileNos, (std::vector<uint64_t>{2000, 1001, 2001}));
  EXPECT_EQ(Select(cache, Request(kFolder + 1, 0)).fileNos, (std::vector<uint64_t>{3000, 1000}));

  cache.InsertMoreFake_RecycleBin();
  const UDM_FILEINFO_ITEM_DEL firstBinPage[] = {BinEntry(10)};
  cache.SaveFileList_RecycleBin(firstBinPage, 1);
  cache.InsertFile_RecycleBin(BinEntry(11));
  const UDM_FILEINFO_ITEM_DEL lastBinPage[] = {BinEntry(11), BinEntry(12)};
  cache.SaveFileList_RecycleBin(lastBinPage, 2);
  cache.DeleteMoreFake_RecycleBin();
  EXPECT_EQ(SelectBin(cache, 0, 0).fileNos, (std::vector<uint64_t>{10, 11, 12}));
}

TEST(CLocalDBTest, ChangesKeepTheListingsInStep) {
  CLocalDB cache;
  Fill(cache, 3);
  // The empty marker makes the second folder count as cached, so the move below keeps entry 1001
  // instead of dropping it.
  cache.InsertEmptyFake(kFolder + 1);

  EXPECT_EQ(cache.InsertFile(Entry(2000, kFolder, u"added")), 0);
  constexpr int kReplaced = CLocalDBTableT<uint64_t, int>::kReplaced;
  // Replacing an entry changes the table and leaves the index alone, so 2000 keeps its place and
  // shows its new name.
  EXPECT_EQ(cache.InsertFile(Entry(2000, kFolder, u"again")), kReplaced);
  EXPECT_EQ(Select(cache, Request(kFolder, 0)).names,
            (std::vector<std::u16string>{NameOf(0), NameOf(1), NameOf(2), u"again"}));

  UDM_PKT_FILUPD_REQ_NEW rename{};
  rename.rename_flag = 1;
  PutWideText(rename.name, u"renamed");
  EXPECT_EQ(cache.UpdateFile(1000, rename), 0);  // a renamed entry goes to the end
  EXPECT_EQ(Select(cache, Request(kFolder, 0)).names,
            (std::vector<std::u16string>{NameOf(1), NameOf(2), u"again", u"renamed"}));

  UDM_PKT_FILUPD_REQ_NEW move{};
  move.move_flag = 1;
  move.p_no = kFolder + 1;
  EXPECT_EQ(cache.UpdateFile(1001, move), 0);
  EXPECT_EQ(Select(cache, Request(kFolder + 1, 0)).fileNos, (std::vector<uint64_t>{1001}));
  move.p_no = 999;  // not cached: the entry leaves the cache
  EXPECT_EQ(cache.UpdateFile(1002, move), 0);
  // The -1 shows that the entry has left the table too, not just the listing.
  EXPECT_EQ(cache.UpdateModifyTime(1002, 5), -1);
  EXPECT_EQ(cache.UpdateFile(1002, move), -1);

  // Renaming the only entry of a folder keeps it there.
  EXPECT_EQ(cache.UpdateFile(1001, rename), 0);
  EXPECT_EQ(Select(cache, Request(kFolder + 1, 0)).names, (std::vector<std::u16string>{u"renamed"}));

  EXPECT_EQ(cache.DeleteFile(2000, false), 0);
  EXPECT_EQ(cache.DeleteFile(2000, false), -1);
  EXPECT_EQ(Select(cache, Request(kFolder, 0)).fileNos, (std::vector<uint64_t>{1000}));

  EXPECT_EQ(cache.UpdateModifyTime(1000, 1234), 0);
  EXPECT_EQ(cache.UpdateUpOkFlag(1000, 1), 0);
  std::vector<uint8_t> answer;
  cache.SelectFile_LDB(Request(kFolder, 0), answer);
  // Page does not carry times or flags, so the first entry is read straight from the packet at
  // offset 28.
  UDM_FILEINFO_ITEM_NEW item;
  std::memcpy(&item, answer.data() + 28, sizeof item);
  EXPECT_EQ(+item.modify_tm, 1234u);
  EXPECT_EQ(+item.second_tm, 1234u);
  EXPECT_EQ(+item.up_ok_flag, 1u);
}

TEST(CLocalDBTest, TheFigureIsReadFromTheServerUntilKnown) {
  CLocalDB cache;
  EXPECT_TRUE(cache.IsReloadFSUsed());
  EXPECT_EQ(cache.GetFSCapacity(), CLocalDB::kInitialCapacity);
  // A figure of 0 is ignored, so the reload flag stays set.
  cache.Set_FSUsed(0);
  EXPECT_TRUE(cache.IsReloadFSUsed());
  cache.Set_FSUsed(100);
  EXPECT_FALSE(cache.IsReloadFSUsed());
  cache.Del_FSUsed(1000);
  EXPECT_EQ(cache.GetFSUsed(), 0u);

  cache.ResetFileTbl();
  EXPECT_TRUE(cache.IsReloadFSUsed());
  EXPECT_EQ(Select(cache, Request(kFolder, 0)).result, CLocalDB::kMiss);
}

// Freed bytes lower the cached figure only where the cache holds their exact count: a finished
// file's size. Otherwise the next figure comes from the server.
TEST(CLocalDBTest, FreedBytesLowerTheFigureOnlyWhereTheCacheKnowsThem) {
  struct Case {
    const char* change;
    std::function<int(CLocalDB&)> apply;
    int result;
    uint64_t used;  // when the figure stays known
    bool reload;
  };
  // The figure starts at 100. Destroying the finished 10-byte file leaves 90, and the finished
  // 5-byte bin file leaves 95. Moving a file to the bin passes subtract as false, so the figure
  // stays 100.
  const Case cases[] = {
      {"destroy a finished file", [](CLocalDB& c) { return c.DeleteFile(1000, true); }, 0, 90, false},
      {"destroy a folder", [](CLocalDB& c) { return c.DeleteFile(1001, true); }, 0, 0, true},
      {"destroy a file still uploading", [](CLocalDB& c) { return c.DeleteFile(1002, true); }, 0, 0, true},
      {"destroy a file not cached", [](CLocalDB& c) { return c.DeleteFile(4242, true); }, -1, 0, true},
      {"move a file to the bin", [](CLocalDB& c) { return c.DeleteFile(1000, false); }, 0, 100, false},
      {"destroy a finished file in the bin", [](CLocalDB& c) { return c.DeleteFile_RecycleBin(2000, true); },
       0, 95, false},
      {"destroy a folder in the bin", [](CLocalDB& c) { return c.DeleteFile_RecycleBin(2001, true); }, 0, 0,
       true},
      {"destroy a bin entry not cached", [](CLocalDB& c) { return c.DeleteFile_RecycleBin(4242, true); }, -1,
       0, true},
      {"keep a file's size", [](CLocalDB& c) { return c.UpdateFileSize(1000, 10); }, 0, 100, false},
      {"change a file's size", [](CLocalDB& c) { return c.UpdateFileSize(1000, 30); }, 0, 0, true},
      {"size a file not cached", [](CLocalDB& c) { return c.UpdateFileSize(4242, 30); }, -1, 0, true},
      {"finish an upload", [](CLocalDB& c) { return c.UpdateUpOkFlag(1002, 1); }, 0, 0, true},
      {"empty the bin", [](CLocalDB& c) { return (c.ResetRecycleBin(), 0); }, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    CLocalDB cache;
    UDM_FILEINFO_ITEM_NEW finished = Entry(1000, kFolder, u"done", 10);
    finished.up_ok_flag = 1;
    UDM_FILEINFO_ITEM_NEW folder = Entry(1001, kFolder, u"dir");
    folder.type = 1;
    const UDM_FILEINFO_ITEM_NEW uploading = Entry(1002, kFolder, u"part", 10);
    UDM_FILEINFO_ITEM_DEL binned = BinEntry(2000, 5);
    binned.type = 2;
    binned.up_ok_flag = 1;
    UDM_FILEINFO_ITEM_DEL binnedFolder = BinEntry(2001);
    binnedFolder.type = 1;
    // The folder was never listed, so these entries go into the table without an index entry. That
    // is enough, as the figure depends on the table alone.
    for (const auto& entry : {finished, folder, uploading}) cache.InsertFile(entry);
    for (const auto& entry : {binned, binnedFolder}) cache.InsertFile_RecycleBin(entry);
    // Must come after the setup: a new cache starts with the reload flag set and this clears it,
    // so a flag found set afterwards comes from the change under test.
    cache.Set_FSUsed(100);

    EXPECT_EQ(c.apply(cache), c.result);
    EXPECT_EQ(cache.IsReloadFSUsed(), c.reload);
    if (!c.reload) {
      EXPECT_EQ(cache.GetFSUsed(), c.used);
    }
  }
}

TEST(CLocalDBTest, RecycleBinPagesByFileNumber) {
  CLocalDB cache;
  EXPECT_EQ(SelectBin(cache, 10, 0).result, CLocalDB::kMiss);
  std::vector<UDM_FILEINFO_ITEM_DEL> entries;
  for (uint64_t i = 0; i < 70; ++i) entries.push_back(BinEntry(100 + i, 5));
  EXPECT_EQ(cache.SaveFileList_RecycleBin(entries.data(), 70), 70);

  struct Case {
    uint32_t limit;
    uint64_t after;
    int count;
    int more;
  };
  // Entries 100 to 169 are listed. Limits outside 1 to 59, here 0 and 80, give the full page of
  // 59. Continuing after 110 leaves 111 to 169, exactly 59, so more is 0.
  for (const Case& c : std::vector<Case>{{10, 0, 10, 1},
                                         {10, 109, 10, 1},
                                         {0, 0, 59, 1},
                                         {80, 0, 59, 1},
                                         {59, 110, 59, 0},
                                         {10, 169, 0, 0}}) {
    Page page = SelectBin(cache, c.limit, c.after);
    ASSERT_EQ(page.result, CLocalDB::kHit);
    EXPECT_EQ(page.count, c.count) << c.limit << " " << c.after;
    EXPECT_EQ(page.more, c.more) << c.limit << " " << c.after;
    if (c.count) {
      // The numbers run without gaps, so a page starts one past its continuation.
      EXPECT_EQ(page.fileNos.front(), c.after ? c.after + 1 : 100);
    }
  }
  // Number 5 is not listed and no loading marker promises more pages, so the continuation is gone.
  EXPECT_EQ(SelectBin(cache, 10, 5).result, CLocalDB::kContinuationGone);

  EXPECT_EQ(cache.DeleteFile_RecycleBin(100, false), 0);
  // The bin is cached, so 300 is appended and becomes the one entry after 169.
  EXPECT_EQ(cache.InsertFile_RecycleBin(BinEntry(300)), 0);
  Page tail = SelectBin(cache, 10, 169);
  EXPECT_EQ(tail.fileNos, (std::vector<uint64_t>{300}));

  cache.ResetRecycleBin();
  EXPECT_EQ(SelectBin(cache, 10, 0).result, CLocalDB::kMiss);
  cache.InsertEmptyFake_RecycleBin();
  EXPECT_EQ(SelectBin(cache, 10, 0).count, 0);
}

}  // namespace
