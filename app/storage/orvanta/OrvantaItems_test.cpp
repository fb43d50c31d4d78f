// The item operations of the engine's storage backend through the real client API library and
// engine against the fake service: folders, the trash round trip, rename, move, storage figures
// and the trash expiry sweep. Each test seeds the fake's account before its first call (the
// engine keeps the listings it fetched).
#include <gtest/gtest.h>

#include "OrvantaStorage.h"
#include "OrvantaTestCloud.h"
#include "QtTestPrinters.h"
#include "StorageError.h"

namespace kc {
namespace {

namespace udm = fakecloud::udm;

// Both constants look the same on screen but compare unequal: the first ends in the single code
// point U+00E9 (four UTF-16 units in all), the second in a plain e followed by the combining
// accent U+0301 (five units). Normal form C turns the second into the first.
const QString kComposed = QString::fromUtf8("Caf\u00e9");
const QString kDecomposed = QString::fromUtf8("Cafe\u0301");

// Calls go through the storage object, while seeding and most checks go straight to the fake's
// model. A check on the model therefore shows what reached the account, not what the engine
// remembers.
class OrvantaItemsTest : public ::testing::Test {
 protected:
  // A failed assertion in SetUp keeps the test body from running, so no test works on a storage
  // that is not logged in.
  void SetUp() override { ASSERT_EQ(Storage::login(), std::nullopt); }

  uint64_t root() { return env.model().RootFolder(); }
  uint64_t folder(uint64_t parent, const std::u16string& name) {
    return env.model().Insert(parent, name, fakecloud::kFolder).entry.fileNo;
  }
  uint64_t file(uint64_t parent, const std::u16string& name) {
    return env.model().SeedFile(parent, name, "content").fileNo;
  }
  std::optional<fakecloud::Entry> at(const QString& path) {
    return env.model().FindPath(path.toStdU16String());
  }
  QStringList trashPaths() {
    QStringList paths;
    for (const fakecloud::BinEntry& entry : env.model().Bin())
      paths.append(QString::fromStdU16String(entry.fullPath));
    return paths;
  }
  void expectNoError() { EXPECT_EQ(storage->error(), std::nullopt); }
  // The assertion guards the dereferences after it, but it leaves only this helper: a test that
  // calls it carries on after a failure.
  void expectError(const QString& domain, int code) {
    ASSERT_TRUE(storage->error());
    EXPECT_EQ(storage->error()->domain, domain);
    EXPECT_EQ(storage->error()->code, code);
  }

  // Declared before the storage, because members are built in this order and destroyed in reverse:
  // the fake is there before the storage is asked for and outlives this pointer to it.
  testing::OrvantaTestCloud env;
  std::shared_ptr<Storage> storage = Storage::storage();
};

TEST_F(OrvantaItemsTest, MkdirMakesTheFolderOnceAndSetsItsDate) {
  folder(root(), u"Docs");
  const QDateTime date = QDateTime::fromSecsSinceEpoch(1600000000);

  storage->mkdir("/Docs/New", date);
  expectNoError();
  ASSERT_TRUE(at("/Docs/New"));
  EXPECT_TRUE(at("/Docs/New")->IsFolder());
  EXPECT_EQ(at("/Docs/New")->modifyTime, 1600000000u);

  // A folder that exists already (the engine answers -112) is success, and gets the new date.
  storage->mkdir("/Docs/New", date.addSecs(60));
  expectNoError();
  EXPECT_EQ(at("/Docs/New")->modifyTime, 1600000060u);
  // One child proves that the second mkdir reused the folder and did not add another beside it.
  EXPECT_EQ(env.model().Children(at("/Docs")->fileNo).size(), 1u);

  // Without a date nothing but the insert is sent.
  const std::size_t dated = env.cloud().Udm().CountOf(udm::kModifyTime);
  storage->mkdir("/Docs/Plain", {});
  expectNoError();
  EXPECT_TRUE(at("/Docs/Plain"));
  // Compared with the count taken just before, not with zero, since the dated calls above have
  // already sent this request.
  EXPECT_EQ(env.cloud().Udm().CountOf(udm::kModifyTime), dated);

  // The lookup's "not found" shares its code with a full account; a missing folder is no full account.
  storage->mkdir("/Missing/New", {});
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->domain, StorageDomain::kOrvanta);
  EXPECT_FALSE(Storage::meansStorageFull(*storage->error()));
}

TEST_F(OrvantaItemsTest, NamesAreCreatedAndRenamedInNormalFormC) {
  const uint64_t docs = folder(root(), u"Docs");
  const uint64_t notes = file(docs, u"notes.txt");

  // The decomposed name is made first and the composed one second. If the name were sent as typed,
  // the two calls would leave two folders that look alike.
  storage->mkdir("/Docs/" + kDecomposed, {});
  expectNoError();
  storage->mkdir("/Docs/" + kComposed, {});
  expectNoError();
  storage->rename("/Docs/notes.txt", kDecomposed + ".txt");
  expectNoError();

  QList<std::u16string> names;
  for (const fakecloud::Entry& entry : env.model().Children(docs)) names.append(entry.name);
  // Three calls leave two items, both composed: the second mkdir met the folder made by the first,
  // and the renamed file lost its decomposed spelling.
  EXPECT_EQ(names,
            (QList<std::u16string>{kComposed.toStdU16String(), (kComposed + ".txt").toStdU16String()}));
  // The same number as before shows that the file was renamed in place, not replaced by a new one.
  EXPECT_EQ(at("/Docs/" + kComposed + ".txt")->fileNo, notes);
}

TEST_F(OrvantaItemsTest, RemoveSendsTheItemToTheTrashOrDestroysIt) {
  const uint64_t docs = folder(root(), u"Docs");
  file(docs, u"a.txt");
  // The "$thumb" file belongs to a.txt by its name alone. The test never removes it directly, so
  // it can only leave the folder together with a.txt.
  file(docs, u"a.txt$thumb");
  file(docs, u"b.txt");
  folder(root(), kComposed.toStdU16String());
  file(at("/" + kComposed)->fileNo, u"c.txt");

  storage->remove("/Docs/a.txt", false);
  expectNoError();
  EXPECT_FALSE(at("/Docs/a.txt"));
  EXPECT_FALSE(at("/Docs/a.txt$thumb"));
  // A path typed in decomposed form removes the item stored composed, and the trash keeps the
  // path as the folders spell it.
  storage->remove("/" + kDecomposed + "/c.txt", false);
  expectNoError();
  EXPECT_FALSE(at("/" + kComposed + "/c.txt"));
  EXPECT_EQ(trashPaths(), (QStringList{"/Docs/a.txt", "/Docs/a.txt$thumb", "/" + kComposed + "/c.txt"}));

  // With true the item is destroyed at once: it leaves the folder, and the trash stays at the
  // three entries it had.
  storage->remove("/Docs/b.txt", true);
  expectNoError();
  EXPECT_FALSE(at("/Docs/b.txt"));
  EXPECT_EQ(trashPaths().size(), 3);

  // Nothing to remove is success, and nothing is sent.
  const std::size_t deletes = env.cloud().Udm().CountOf(udm::kDeleteToBin);
  storage->remove("/Docs/none.txt", false);
  expectNoError();
  EXPECT_EQ(env.cloud().Udm().CountOf(udm::kDeleteToBin), deletes);
}

TEST_F(OrvantaItemsTest, RenameAndMove) {
  const uint64_t docs = folder(root(), u"Docs");
  const uint64_t photos = folder(root(), u"Photos");
  const uint64_t notes = file(docs, u"notes.txt");
  file(docs, u"notes.txt$thumb");

  // Only the main file is named in the rename and in the move; its "$thumb" sibling has to follow
  // both times, or the picture and its thumbnail would come apart.
  storage->rename("/Docs/notes.txt", "plan.txt");
  expectNoError();
  EXPECT_EQ(at("/Docs/plan.txt")->fileNo, notes);
  EXPECT_TRUE(at("/Docs/plan.txt$thumb"));

  storage->move("/Docs/plan.txt", "/Photos");
  expectNoError();
  EXPECT_EQ(at("/Photos/plan.txt")->fileNo, notes);
  EXPECT_TRUE(at("/Photos/plan.txt$thumb"));
  // An empty source folder shows that neither the file nor its thumbnail was copied and left
  // behind.
  EXPECT_TRUE(env.model().Children(docs).empty());

  // First the target folder is missing, then the source, which has moved to Photos by now. Both
  // report the lookup's not-found code, and the final count of two shows that the failed move took
  // nothing out of Photos.
  storage->move("/Photos/plan.txt", "/Missing");
  expectError(StorageDomain::kOrvanta, StorageCode::kStorageOver);
  storage->rename("/Docs/plan.txt", "x.txt");
  expectError(StorageDomain::kOrvanta, StorageCode::kStorageOver);
  EXPECT_EQ(env.model().Children(photos).size(), 2u);
}

TEST_F(OrvantaItemsTest, RestoreBringsAnItemBackIntoItsFolderMadeAgainWhereGone) {
  const uint64_t sub = folder(folder(root(), u"Docs"), u"Sub");
  const uint64_t notes = file(sub, u"notes.txt");

  storage->remove("/Docs/Sub/notes.txt", false);
  expectNoError();
  // The folder is destroyed only after the file is in the trash, so the path kept with the trash
  // entry leads to a folder that no longer exists.
  storage->remove("/Docs/Sub", true);
  expectNoError();
  ASSERT_FALSE(at("/Docs/Sub"));

  storage->restore("/Docs/Sub/notes.txt", notes);
  expectNoError();
  ASSERT_TRUE(at("/Docs/Sub/notes.txt"));
  EXPECT_EQ(at("/Docs/Sub/notes.txt")->fileNo, notes);
  // A different number proves that Sub was made again under its old name, while the file above
  // kept its own number.
  EXPECT_NE(at("/Docs/Sub")->fileNo, sub);
  EXPECT_TRUE(env.model().Bin().empty());
}

TEST_F(OrvantaItemsTest, WithoutANumberRestoreAndShredTakeTheNewestDeletionOfThePath) {
  const uint64_t docs = folder(root(), u"Docs");
  const uint64_t older = file(docs, u"notes.txt");
  // The clock is set before each deletion because the fake stamps the entry with it. The two
  // notes.txt deletions lie 100 seconds apart, and the first has left the folder before the second
  // file takes its name.
  env.model().SetNow(1700000000);
  env.model().MoveToBin(older, u"/Docs/notes.txt");
  const uint64_t newer = file(docs, u"notes.txt");
  env.model().SetNow(1700000100);
  env.model().MoveToBin(newer, u"/Docs/notes.txt");
  const uint64_t other = file(docs, u"other.txt");
  // Deleted last and under another path, so picking the latest trash entry without comparing paths
  // would take this one.
  env.model().MoveToBin(other, u"/Docs/other.txt");

  storage->restore("/Docs/notes.txt", std::nullopt);
  expectNoError();
  EXPECT_EQ(at("/Docs/notes.txt")->fileNo, newer);

  // The newer file is back in its folder, so the older deletion is now the only one of that path.
  // Shredding it leaves just other.txt.
  storage->shred("/Docs/notes.txt", std::nullopt);
  expectNoError();
  ASSERT_EQ(env.model().Bin().size(), 1u);
  EXPECT_EQ(env.model().Bin()[0].entry.fileNo, other);

  // A notes.txt exists in the folder, but the trash has none left, and only the trash counts here.
  storage->restore("/Docs/notes.txt", std::nullopt);
  expectError(StorageDomain::kOrvanta, StorageCode::kStorageOver);
  storage->shred("/Docs/none.txt", std::nullopt);
  expectError(StorageDomain::kOrvanta, StorageCode::kStorageOver);
  // One recover request for two restore calls: the second failed before anything was sent.
  EXPECT_EQ(env.cloud().Udm().CountOf(udm::kBinRecover), 1u);
}

TEST_F(OrvantaItemsTest, ShredAndShredAll) {
  const uint64_t docs = folder(root(), u"Docs");
  const uint64_t a = file(docs, u"a.txt");
  file(docs, u"b.txt");
  file(docs, u"c.txt");

  storage->remove("/Docs/a.txt", false);
  storage->remove("/Docs/b.txt", false);
  storage->remove("/Docs/c.txt", false);
  expectNoError();
  // Path and number are both given here, unlike in the test above, and the other two deletions
  // must stay.
  storage->shred("/Docs/a.txt", a);
  expectNoError();
  EXPECT_EQ(trashPaths(), (QStringList{"/Docs/b.txt", "/Docs/c.txt"}));

  storage->shredAll();
  expectNoError();
  EXPECT_TRUE(env.model().Bin().empty());
  // The storage has to report the empty trash as well, not just the fake's model.
  EXPECT_TRUE(storage->getTrashList().isEmpty());
  expectNoError();
}

TEST_F(OrvantaItemsTest, StorageFiguresAreTheAccountsCapacityAndUse) {
  env.model().SetCapacityBytes(10'000'000);
  env.model().SeedFile(root(), u"big.bin", std::string(300'000, 'b'));
  env.model().SeedFile(root(), u"small.bin", std::string(1'000, 's'));

  const StorageInfo info = storage->getStorageInfo();
  expectNoError();
  EXPECT_EQ(info.maxSize, 10'000'000u);
  // 300,000 and 1,000 bytes make 301,000.
  EXPECT_EQ(info.useSize, 301'000u);

  // Items in the trash still take room; destroyed ones and an emptied trash do not.
  storage->remove("/big.bin", true);
  expectNoError();
  EXPECT_EQ(storage->getStorageInfo().useSize, 1'000u);
  storage->remove("/small.bin", false);
  EXPECT_EQ(storage->getStorageInfo().useSize, 1'000u);
  storage->shredAll();
  expectNoError();
  EXPECT_EQ(storage->getStorageInfo().useSize, 0u);
}

TEST_F(OrvantaItemsTest, TheExpirySweepShredsWhatWasDeletedLongerAgoThanTheAge) {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const uint64_t docs = folder(root(), u"Docs");
  const uint64_t old = file(docs, u"old.txt");
  const uint64_t recent = file(docs, u"recent.txt");
  // Deletion times are counted back from the present: two days (172,800 s) for old.txt and one
  // hour (3,600 s) for recent.txt. They lie on either side of the age of 86,400 s passed to the
  // sweep, with hours to spare, so a slow run cannot change the result.
  env.model().SetNow(uint32_t(now - 2 * 86400));
  env.model().MoveToBin(old, u"/Docs/old.txt");
  env.model().SetNow(uint32_t(now - 3600));
  env.model().MoveToBin(recent, u"/Docs/recent.txt");

  // The sweep is called on the engine's own class, so the shared pointer is cast down; the
  // assertion stops the test if the backend is of another type.
  auto orvanta = std::dynamic_pointer_cast<OrvantaStorage>(storage);
  ASSERT_TRUE(orvanta);
  orvanta->trashExpirationDelete(86400);
  expectNoError();
  EXPECT_EQ(trashPaths(), QStringList{"/Docs/recent.txt"});
}

}  // namespace
}  // namespace kc
