/*
 * Checks the account model through its public calls, in two groups. The tree tests build folders
 * and files under the root, then follow result codes, paths and used bytes through renames, moves,
 * the recycle bin and path creation. The byte tests write straight to storage number 5, which has
 * no entry in the tree, and compare what comes back with a string built by hand. The fixture gives
 * each test a new model, so no test depends on another.
 */
#include "AccountModel.h"

#include <gtest/gtest.h>

namespace fakecloud {
namespace {

class AccountModelTest : public ::testing::Test {
 protected:
  // With the clock pinned, new time stamps can be compared with an exact number.
  AccountModelTest() { model.SetNow(1700000000); }
  // Uses EXPECT because the ASSERT macros need a function that returns void. After a failure the
  // caller goes on with whatever number came back.
  uint64_t Folder(uint64_t parent, const std::u16string& name) {
    ModelResult made = model.Insert(parent, name, kFolder);
    EXPECT_EQ(made.code, result::kOk);
    return made.entry.fileNo;
  }
  AccountModel model;
  const uint64_t root = AccountModel::kRootFolder;
};

TEST_F(AccountModelTest, InsertListsByNameAndRefusesTakenNames) {
  ModelResult file = model.Insert(root, u"b.txt", kFile);
  ASSERT_EQ(file.code, result::kOk);
  EXPECT_EQ(file.entry.uploadComplete, 0u);
  EXPECT_NE(file.entry.storageFileNo, 0u);
  EXPECT_EQ(file.entry.modifyTime, 1700000000u);
  Folder(root, u"a");

  // A folder is refused under a file's name too: names are unique in a folder across both types.
  ModelResult again = model.Insert(root, u"b.txt", kFolder);
  EXPECT_EQ(again.code, result::kNameExists);
  EXPECT_EQ(again.entry.fileNo, file.entry.fileNo);  // the entry that holds the name

  std::vector<Entry> children = model.Children(root);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0].name, u"a");
  EXPECT_EQ(children[1].name, u"b.txt");

  EXPECT_EQ(model.Insert(root, u"", kFile).code, result::kBadName);
  EXPECT_EQ(model.Insert(root, u"x", 3).code, result::kBadType);
  // A file cannot be a parent, and this answers as if the parent did not exist.
  EXPECT_EQ(model.Insert(file.entry.fileNo, u"x", kFile).code, result::kNotFound);
}

TEST_F(AccountModelTest, RenameAndMoveKeepNamesUniqueAndTheTreeATree) {
  uint64_t a = Folder(root, u"a");
  uint64_t inner = Folder(a, u"inner");
  uint64_t file = model.Insert(root, u"f", kFile).entry.fileNo;
  // A second "f" is allowed because uniqueness holds per folder; it is there to block the move
  // below.
  Folder(a, u"f");

  EXPECT_EQ(model.Move(file, a).code, result::kNameExists);
  EXPECT_EQ(model.Move(a, inner).code, result::kNotFound);  // into its own subtree
  EXPECT_EQ(model.Move(a, a).code, result::kNotFound);
  // The rename must come first: as "g" the file no longer clashes with /a/f, and once inside it
  // cannot turn back into "f".
  EXPECT_EQ(model.Rename(file, u"g").code, result::kOk);
  EXPECT_EQ(model.Move(file, a).code, result::kOk);
  EXPECT_EQ(model.PathOf(file), u"/a/g");
  EXPECT_EQ(model.Rename(file, u"f").code, result::kNameExists);
  EXPECT_EQ(model.FindPath(u"/a/inner")->fileNo, inner);
  EXPECT_EQ(model.FindPath(u"/")->fileNo, root);
  EXPECT_FALSE(model.FindPath(u"/a/missing"));
}

TEST_F(AccountModelTest, RecycleBinKeepsSubtreesUntilRecoveredOrDestroyed) {
  uint64_t a = Folder(root, u"a");
  Entry inside = model.SeedFile(a, u"data", "12345");
  Entry loose = model.SeedFile(root, u"loose", "xy");
  EXPECT_EQ(model.UsedBytes(), 7u);

  BinResult binned = model.MoveToBin(a, u"/a");
  ASSERT_EQ(binned.code, result::kOk);
  EXPECT_EQ(binned.entry.fullPath, u"/a");
  EXPECT_EQ(binned.entry.deleteTime, 1700000000);
  // Only the folder was named, yet the file under it is no longer found by number either.
  EXPECT_FALSE(model.Find(inside.fileNo));
  EXPECT_EQ(model.UsedBytes(), 7u);  // the bin still counts
  ASSERT_EQ(model.MoveToBin(loose.fileNo, u"/loose").code, result::kOk);
  ASSERT_EQ(model.Bin().size(), 2u);

  uint64_t target = Folder(root, u"restore");
  // Recovery goes to a different folder. The entries keep their numbers and stored bytes, and only
  // the path changes.
  ModelResult recovered = model.Recover(a, target);
  ASSERT_EQ(recovered.code, result::kOk);
  EXPECT_EQ(model.PathOf(inside.fileNo), u"/restore/a/data");
  EXPECT_EQ(model.StoredBytes(inside.storageFileNo), "12345");

  // The two bytes of "xy" leave the total here: 7 - 2 = 5.
  EXPECT_EQ(model.DestroyFromBin(loose.fileNo).code, result::kOk);
  EXPECT_EQ(model.StoredBytes(loose.storageFileNo), "");
  EXPECT_EQ(model.DestroyFromBin(loose.fileNo).code, result::kNotFound);
  EXPECT_EQ(model.UsedBytes(), 5u);

  // Destroying the folder also drops the bytes of the file under it, without a stay in the bin.
  EXPECT_EQ(model.Destroy(a).code, result::kOk);
  EXPECT_EQ(model.StoredBytes(inside.storageFileNo), "");
  EXPECT_EQ(model.UsedBytes(), 0u);
}

TEST_F(AccountModelTest, MakePathFindsOrCreatesEveryFolder) {
  uint64_t a = Folder(root, u"a");
  ModelResult made = model.MakePath(u"/a/b/c");
  ASSERT_EQ(made.code, result::kOk);
  EXPECT_EQ(model.PathOf(made.entry.fileNo), u"/a/b/c");
  EXPECT_EQ(model.Find(made.entry.fileNo)->parentNo, model.FindPath(u"/a/b")->fileNo);
  EXPECT_EQ(model.FindPath(u"/a")->fileNo, a);
  EXPECT_EQ(model.MakePath(u"/a/b/c").entry.fileNo, made.entry.fileNo);
  EXPECT_EQ(model.MakePath(u"/").entry.fileNo, root);

  // A file in the middle of a path blocks it, since nothing can be made beneath a file.
  model.SeedFile(a, u"file", "x");
  EXPECT_EQ(model.MakePath(u"/a/file/d").code, result::kNameExists);
}

TEST_F(AccountModelTest, StoredBytesGrowWhereWritten) {
  model.WriteStored(5, 4, "data");
  // The gap before offset 4 reads as zeros. The explicit length is needed because the literal
  // would otherwise end at its first zero byte.
  EXPECT_EQ(model.StoredBytes(5), std::string("\0\0\0\0data", 8));
  model.WriteStored(5, 0, "ab");
  EXPECT_EQ(model.StoredBytes(5), std::string("ab\0\0data", 8));
  model.WriteStored(5, 7, "XYZ");  // over the last byte and past the end
  EXPECT_EQ(model.StoredBytes(5), std::string("ab\0\0datXYZ", 10));
}

TEST_F(AccountModelTest, ReadStoredStaysWithinTheStoredBytesAndTheEnd) {
  model.WriteStored(5, 0, "0123456789");
  struct Case {
    uint64_t offset, size, end;
    std::string expected;
  };
  // The end is an absolute offset and is itself excluded: from 2 with size 5 and end 4, only bytes
  // 2 and 3 are read.
  const Case cases[] = {
      {2, 3, UINT64_MAX, "234"},
      {8, 5, UINT64_MAX, "89"},
      {10, 1, UINT64_MAX, ""},
      {2, 5, 4, "23"},
      {4, 1, 4, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(model.ReadStored(5, c.offset, c.size, c.end), c.expected) << c.offset << "+" << c.size;
  EXPECT_EQ(model.ReadStored(6, 0, 1), "");
}

// Writes and reads that straddle the store's block boundaries, with a gap two blocks long.
TEST_F(AccountModelTest, StoredBytesCrossBlockBoundaries) {
  const uint64_t block = StoredBlocks::kBlockBytes;
  std::string pattern(block + 100, '\0');
  // As a char, i * 7 alone repeats every 256 bytes; adding i / 251 shifts the sequence so that
  // misplaced bytes show up.
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7 + i / 251);
  // Runs from block - 50 to 2 * block + 50, so it touches three blocks.
  model.WriteStored(5, block - 50, pattern);
  // "tai" ends the fourth block and "l" starts the fifth, making the file 4 * block + 1 bytes
  // long.
  model.WriteStored(5, 4 * block - 3, "tail");

  std::string expected(4 * block + 1, '\0');
  expected.replace(block - 50, pattern.size(), pattern);
  expected.replace(4 * block - 3, 4, "tail");
  EXPECT_EQ(model.StoredBytes(5), expected);
  EXPECT_EQ(model.ReadStored(5, 2 * block - 10, 20), expected.substr(2 * block - 10, 20));
  EXPECT_EQ(model.ReadStored(5, 4 * block - 2, 10), "ail");
}

// A small file grows past the size kept apart and then past a block without losing a byte.
TEST_F(AccountModelTest, AStoredFileGrowingFromSmallKeepsItsBytes) {
  const uint64_t small = StoredBlocks::kSmallBytes;
  const uint64_t block = StoredBlocks::kBlockBytes;
  model.WriteStored(5, 2, "head");
  EXPECT_EQ(model.StoredBytes(5), std::string("\0\0head", 6));
  EXPECT_EQ(model.ReadStored(5, 2 * small, 10), "");  // far past its end
  // Two bytes fall on each side of the small size; the next write puts one byte before the block
  // boundary and two after it.
  model.WriteStored(5, small - 2, "seam");
  model.WriteStored(5, block - 1, "far");

  std::string expected(block + 2, '\0');
  expected.replace(2, 4, "head");
  expected.replace(small - 2, 4, "seam");
  expected.replace(block - 1, 3, "far");
  EXPECT_EQ(model.StoredBytes(5), expected);
  EXPECT_EQ(model.ReadStored(5, small - 3, 6), expected.substr(small - 3, 6));
}

}  // namespace
}  // namespace fakecloud
