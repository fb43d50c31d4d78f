// Path resolution and the folder and trash listings of the engine's storage backend, through the
// real client API library and engine against the fake service. The engine keeps the listings it
// fetched, so each test seeds the fake's account before its first call.
#include <gtest/gtest.h>

#include "OrvantaStorage.h"
#include "OrvantaTestCloud.h"
#include "QtTestPrinters.h"
#include "StorageError.h"

namespace kc {
namespace {

namespace udm = fakecloud::udm;

const QString kComposed = QString::fromUtf8("Caf\u00e9");     // é as one code point
const QString kDecomposed = QString::fromUtf8("Cafe\u0301");  // e and the combining acute accent

std::u16string u16(const QString& text) { return text.toStdU16String(); }

// Three digits make the order by name equal the order by number: item009 comes before item010,
// where item9 would come after item10. The tests can thus compare entries by index.
std::u16string numbered(int i) { return QString::asprintf("item%03d.txt", i).toStdU16String(); }

// Builds an OrvantaStorage directly instead of asking Storage for the shared one, so that the
// tests can call fileNumberFromPath and setError themselves.
class OrvantaListingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Storage::login(), std::nullopt); }

  uint64_t folder(uint64_t parent, const std::u16string& name) {
    return env.model().Insert(parent, name, fakecloud::kFolder).entry.fileNo;
  }
  uint64_t root() { return env.model().RootFolder(); }
  // Clears the error first, because fileNumberFromPath leaves an old one in place when it
  // succeeds, and a failed case would then spoil the checks of the next.
  std::optional<quint64> resolve(const QString& path) {
    storage.setError(std::nullopt);
    return storage.fileNumberFromPath(path);
  }

  // Stands before the storage so that it is built first and destroyed last.
  testing::OrvantaTestCloud env;
  OrvantaStorage storage{OrvantaHooks::none()};
};

TEST_F(OrvantaListingTest, PathsResolveFromTheRoot) {
  const uint64_t docs = folder(root(), u"Docs");
  const uint64_t sub = folder(docs, u"sub");

  EXPECT_EQ(resolve("/"), root());
  // The root's number is known without a search, and the login has not listed a folder either.
  EXPECT_EQ(env.cloud().Udm().CountOf(udm::kSelect), 0u);

  // The cases cover a trailing slash, a relative path of two names (taken from the root), a single
  // relative name (refused), a name in the wrong case and a missing one. The refused and the
  // missing paths share one error code.
  const struct {
    QString path;
    std::optional<quint64> number;
  } cases[] = {
      {"/Docs/sub", sub}, {"/Docs/sub/", sub},    {"Docs/sub", sub},       {"/Docs", docs},
      {"", std::nullopt}, {"Docs", std::nullopt}, {"/docs", std::nullopt}, {"/Docs/none", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve(c.path), c.number) << c.path.toStdString();
    if (c.number) {
      EXPECT_EQ(storage.error(), std::nullopt) << c.path.toStdString();
    } else {
      ASSERT_TRUE(storage.error()) << c.path.toStdString();
      EXPECT_EQ(storage.error()->domain, StorageDomain::kOrvanta);
      EXPECT_EQ(storage.error()->code, StorageCode::kStorageOver) << c.path.toStdString();
    }
  }
}

TEST_F(OrvantaListingTest, AFolderOfMoreThanFiftyItemsIsListedAndSearchedPageByPage) {
  const uint64_t big = folder(root(), u"Big");
  std::vector<uint64_t> numbers;
  // 120 items make pages of 50, 50 and 20, so the listing has to continue twice and stop after a
  // page that is not full.
  for (int i = 0; i < 120; ++i) numbers.push_back(env.model().SeedFile(big, numbered(i), "abc").fileNo);

  const QList<CloudEntry> entries = storage.getList("/Big");
  EXPECT_EQ(storage.error(), std::nullopt);
  ASSERT_EQ(entries.size(), 120);
  for (int i = 0; i < 120; ++i) {
    EXPECT_EQ(entries[i].name.toStdU16String(), numbered(i));
    EXPECT_EQ(entries[i].fileNumber, numbers[i]);
  }
  EXPECT_EQ(entries[119].path, "/Big/item119.txt");

  // The item sits on the third page of fifty.
  EXPECT_EQ(resolve("/Big/item110.txt"), numbers[110]);
  // A name that is not there forces the search through to the last page before it gives up.
  EXPECT_EQ(resolve("/Big/item120.txt"), std::nullopt);
}

TEST_F(OrvantaListingTest, EntriesCarryTheRecordsFields) {
  const uint64_t docs = folder(root(), u"Docs");
  env.model().SetModifyTime(docs, 1700000000);
  const fakecloud::Entry file = env.model().SeedFile(root(), u"notes.txt", std::string(100, 'x'));
  env.model().SeedFile(root(), u"README", "r");
  const fakecloud::Entry picture = env.model().SeedFile(root(), u"pic.jpg", "jpeg");
  const fakecloud::Entry thumb = env.model().SeedFile(root(), u"pic.jpg$thumb", "thumb");
  // Inserted without any content, unlike the seeded files, so its upload counts as unfinished and
  // upOKFlag is 0 below.
  env.model().Insert(root(), u"half.bin", fakecloud::kFile);

  const QList<CloudEntry> entries = storage.getList("/");
  ASSERT_EQ(storage.error(), std::nullopt);
  ASSERT_EQ(entries.size(), 5);  // the "$thumb" sibling is folded into its picture
  // Looking entries up by name keeps the checks free of the listing's order.
  QMap<QString, CloudEntry> byName;
  for (const CloudEntry& entry : entries) byName.insert(entry.name, entry);

  // value() returns a copy, and binding it to a const reference keeps that copy alive to the end
  // of the test.
  const CloudEntry& docsEntry = byName.value("Docs");
  EXPECT_EQ(docsEntry.path, "/Docs");
  EXPECT_TRUE(docsEntry.isDirectory);
  EXPECT_EQ(docsEntry.kind, "Folder");
  EXPECT_EQ(docsEntry.modDate, QDateTime::fromSecsSinceEpoch(1700000000));
  EXPECT_EQ(docsEntry.fileNumber, docs);

  const CloudEntry& notes = byName.value("notes.txt");
  EXPECT_FALSE(notes.isDirectory);
  EXPECT_EQ(notes.kind, "TXT File");
  EXPECT_EQ(notes.size, 100u);
  EXPECT_EQ(notes.fileNumber, file.fileNo);
  EXPECT_EQ(notes.upOKFlag, 1);
  EXPECT_TRUE(notes.href.isEmpty());
  // Without an extension there is nothing to build a "TXT File" style of kind from, so the general
  // word is used.
  EXPECT_EQ(byName.value("README").kind, "Document");
  EXPECT_EQ(byName.value("half.bin").upOKFlag, 0);

  const CloudEntry& pic = byName.value("pic.jpg");
  EXPECT_EQ(pic.fileNumber, picture.fileNo);
  // The thumbnail must be present before the next line reads its number.
  ASSERT_TRUE(pic.thumbnail);
  EXPECT_EQ(pic.thumbnail->fileNumber, thumb.fileNo);
}

// Both listings come back empty, so the error alone tells an empty folder from a missing one.
TEST_F(OrvantaListingTest, AnEmptyFolderListsEmptyAndAMissingOneFails) {
  folder(root(), u"Empty");
  EXPECT_TRUE(storage.getList("/Empty").isEmpty());
  EXPECT_EQ(storage.error(), std::nullopt);

  EXPECT_TRUE(storage.getList("/Missing").isEmpty());
  ASSERT_TRUE(storage.error());
  EXPECT_EQ(storage.error()->code, StorageCode::kStorageOver);
}

TEST_F(OrvantaListingTest, NamesMatchExactlyFirstThenInNormalFormC) {
  // Both spellings side by side: each finds its own entry.
  const uint64_t both = folder(root(), u"Both");
  const uint64_t composedInBoth = env.model().SeedFile(both, u16(kComposed), "c").fileNo;
  const uint64_t decomposedInBoth = env.model().SeedFile(both, u16(kDecomposed), "d").fileNo;
  // One spelling only: the other finds it through normal form C.
  const uint64_t composedOnly = folder(root(), u16(kComposed));
  const uint64_t decomposedOnly = env.model().SeedFile(composedOnly, u16(kDecomposed + ".txt"), "d").fileNo;

  EXPECT_EQ(resolve("/Both/" + kComposed), composedInBoth);
  EXPECT_EQ(resolve("/Both/" + kDecomposed), decomposedInBoth);
  // The folder is stored composed and its file decomposed. The next path has both names in the
  // other spelling, so normal form C must work at each level, and the last one matches both
  // exactly.
  EXPECT_EQ(resolve("/" + kDecomposed), composedOnly);
  EXPECT_EQ(resolve("/" + kDecomposed + "/" + kComposed + ".txt"), decomposedOnly);
  EXPECT_EQ(resolve("/" + kComposed + "/" + kDecomposed + ".txt"), decomposedOnly);
}

TEST_F(OrvantaListingTest, TheTrashIsListedPageByPage) {
  const uint64_t docs = folder(root(), u"Docs");
  std::vector<uint64_t> numbers;
  // Sixty deletions make a page of 50 and one of 10. Each gets its own second on the fake's clock,
  // which gives the trash a definite order and lets delDate be checked entry by entry.
  for (int i = 0; i < 60; ++i) {
    const uint64_t file = env.model().SeedFile(docs, numbered(i), "abc").fileNo;
    env.model().SetNow(1700000000 + i);
    env.model().MoveToBin(file, u"/Docs/" + numbered(i));
    numbers.push_back(file);
  }

  const QList<CloudEntry> trash = storage.getTrashList();
  EXPECT_EQ(storage.error(), std::nullopt);
  ASSERT_EQ(trash.size(), 60);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(trash[i].fileNumber, numbers[i]);
    EXPECT_EQ(trash[i].href.toStdU16String(), u"/Docs/" + numbered(i));
    EXPECT_EQ(trash[i].delDate, QDateTime::fromSecsSinceEpoch(1700000000 + i));
    // An item in the trash has no place in a folder, so path stays empty and href carries the path
    // it was deleted from.
    EXPECT_TRUE(trash[i].path.isEmpty());
  }
  EXPECT_EQ(trash[0].name, "item000.txt");
  EXPECT_EQ(trash[0].kind, "TXT File");
  EXPECT_EQ(trash[0].size, 3u);
}

}  // namespace
}  // namespace kc
