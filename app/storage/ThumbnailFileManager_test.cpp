/*
 * Runs the thumbnail cache against real files under a temporary directory. The fixture names the
 * cache folder and makes downloads beside it; each test then drives the public operations and
 * checks the outcome through the same object, through a second object opened on the same folder,
 * or through a listing of the folder. The index reaches the disk only through writeFile(), so a
 * test that opens a second object saves first. The last test uses the shared instance instead, and
 * resets it before and after.
 */
#include "ThumbnailFileManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Bundle.h"
#include "Plist.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

namespace fs = std::filesystem;

// Whole seconds: the XML form of the index keeps dates to the second.
const QDateTime kDate = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

class ThumbnailCacheTest : public ::testing::Test {
 protected:
  // Two levels below `dir_`, neither made by the fixture: a test that does not create them relies
  // on the constructor to make both. It also leaves room for a file beside the cache folder but
  // outside it.
  QString cacheDir() const { return QString::fromStdString((dir_ / "cache/Thumbnail").string()); }
  // A downloaded thumbnail waiting outside the cache.
  QString download(const std::string& name, const std::string& bytes = "jpeg") const {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the path is handed out.
    std::ofstream(dir_ / name) << bytes;
    return QString::fromStdString((dir_ / name).string());
  }
  // Hidden entries are listed too, so leftovers show. A missing folder also gives an empty list,
  // so emptiness alone does not prove that the folder exists.
  QStringList cacheFiles() const {
    return QDir(cacheDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }

  testing::TempDir dir_;
};

TEST_F(ThumbnailCacheTest, TheIndexSurvivesWriteAndRead) {
  ThumbnailFileManager cache(cacheDir());
  EXPECT_EQ(cache.filePath(), cacheDir() + "/index.plist");
  EXPECT_FALSE(cache.readFile());  // no index file yet

  ASSERT_TRUE(cache.addList("/Photos/a.jpg$thumb", "A-UUID", kDate, download("A-UUID")));
  // This overload records an entry without needing a file; the null date must come back as an
  // invalid one.
  ASSERT_TRUE(cache.addList("/Photos/b.png$thumb", "B-UUID", QDateTime()));
  EXPECT_FALSE(cache.readFile());  // still no file: the index in memory stays
  EXPECT_TRUE(cache.isEntry("/Photos/a.jpg$thumb"));
  ASSERT_TRUE(cache.writeFile());

  // A second object on the same folder stands for a restart: it knows only what the index file
  // holds.
  ThumbnailFileManager restarted(cacheDir());
  ASSERT_TRUE(restarted.readFile());
  EXPECT_EQ(restarted.getFileName("/Photos/a.jpg$thumb"), "A-UUID");
  EXPECT_EQ(restarted.getDate("/Photos/a.jpg$thumb"), kDate);
  EXPECT_EQ(restarted.getFullPath("/Photos/a.jpg$thumb"), cacheDir() + "/A-UUID");
  EXPECT_TRUE(QFileInfo::exists(restarted.getFullPath("/Photos/a.jpg$thumb")));
  EXPECT_TRUE(restarted.isEntry("/Photos/b.png$thumb"));
  EXPECT_FALSE(restarted.getDate("/Photos/b.png$thumb").isValid());

  // Reads the file without the cache class, pinning the stored form: the maps are compared whole,
  // so an extra or renamed field fails here.
  const QVariant stored = Plist::readFile(cache.filePath());
  EXPECT_EQ(stored.toMap().value("/Photos/a.jpg$thumb"),
            QVariant(QVariantMap{{"name", "A-UUID"}, {"date", kDate}}));
}

TEST_F(ThumbnailCacheTest, ACorruptIndexLeavesAnEmptyIndexThatStillWorks) {
  // The first content does not parse at all; the second is a well-formed property list whose root
  // is an array, not a dictionary.
  for (const std::string& contents : {std::string("not a property list"),
                                      std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
                                                  "<string>x</string></array></plist>")}) {
    fs::create_directories(dir_ / "cache/Thumbnail");
    std::ofstream(dir_ / "cache/Thumbnail/index.plist") << contents;
    ThumbnailFileManager cache(cacheDir());
    // Added before the read to show that a corrupt file empties the index, whereas a missing file
    // leaves it alone.
    ASSERT_TRUE(cache.addList("kept?", "x", kDate));
    EXPECT_FALSE(cache.readFile());
    EXPECT_FALSE(cache.isEntry("kept?"));
    ASSERT_TRUE(cache.addList("new", "N", kDate));
    ASSERT_TRUE(cache.writeFile());
    ThumbnailFileManager restarted(cacheDir());
    ASSERT_TRUE(restarted.readFile());
    EXPECT_EQ(restarted.getFileName("new"), "N");
  }
}

TEST_F(ThumbnailCacheTest, NamesThatReachOutsideTheCacheAreRefused) {
  const fs::path outside = dir_ / "cache/precious";
  fs::create_directories(dir_ / "cache/Thumbnail");
  std::ofstream(outside) << "keep me";
  std::ofstream(dir_ / "cache/Thumbnail/a..b") << "inside";
  // Written directly because addList() would refuse these names. The one good entry shows that bad
  // neighbours do not cost it its place.
  ASSERT_TRUE(Plist::writeFile(cacheDir() + "/index.plist",
                               QVariantMap{{"up", QVariantMap{{"name", "../precious"}}},
                                           {"slash", QVariantMap{{"name", "/tmp/precious"}}},
                                           {"dots", QVariantMap{{"name", ".."}}},
                                           {"dot", QVariantMap{{"name", "."}}},
                                           {"number", QVariantMap{{"name", 5}}},
                                           {"plain", QVariantMap{{"name", "ok.jpg"}, {"date", kDate}}}},
                               Plist::Format::Xml));
  ThumbnailFileManager cache(cacheDir());
  ASSERT_TRUE(cache.readFile());
  for (const char* key : {"up", "slash", "dots", "dot", "number"}) {
    EXPECT_FALSE(cache.isEntry(key)) << key;
    EXPECT_TRUE(cache.getFullPath(key).isEmpty()) << key;
    // From the cache folder "../precious" resolves to the `outside` file, so a removal that still
    // used the name would delete it.
    cache.delList(key, true);
  }
  EXPECT_TRUE(cache.isEntry("plain"));
  EXPECT_TRUE(fs::exists(outside));

  for (const QString& name : {QString("../precious"), QString("sub/x"), QString(".."), QString()})
    EXPECT_FALSE(cache.addList("k", name, kDate)) << name.toStdString();
  // The name has to be refused before the move, or the download would be gone from its place with
  // no entry pointing to it.
  const QString downloaded = download("D");
  EXPECT_FALSE(cache.addList("k", "../D", kDate, downloaded));
  EXPECT_TRUE(QFileInfo::exists(downloaded));
  EXPECT_FALSE(cache.isEntry("k"));
}

TEST_F(ThumbnailCacheTest, AddMovesTheFileInAndAFailedMoveAddsNothing) {
  ThumbnailFileManager cache(cacheDir());
  const QString downloaded = download("T1");
  ASSERT_TRUE(cache.addList("k1", "T1", kDate, downloaded));
  EXPECT_FALSE(QFileInfo::exists(downloaded));
  // The exact list also shows that adding an entry does not save the index file.
  EXPECT_EQ(cacheFiles(), QStringList{"T1"});

  EXPECT_FALSE(cache.addList("k2", "T2", kDate, QString::fromStdString((dir_ / "missing").string())));
  EXPECT_FALSE(cache.isEntry("k2"));
  // A file of that name is already cached: the move fails and nothing changes.
  EXPECT_FALSE(cache.addList("k3", "T1", kDate, download("T1", "other")));
  EXPECT_FALSE(cache.isEntry("k3"));
}

TEST_F(ThumbnailCacheTest, DeleteAndRenameKeepOrDropTheFileAsAsked) {
  ThumbnailFileManager cache(cacheDir());
  ASSERT_TRUE(cache.addList("keep", "K", kDate, download("K")));
  ASSERT_TRUE(cache.addList("drop", "D", kDate, download("D")));
  // Leaves K in the folder without an entry; the rename part below gives that same file a new key.
  cache.delList("keep", false);
  cache.delList("drop", true);
  cache.delList("never added", true);
  EXPECT_FALSE(cache.isEntry("keep"));
  EXPECT_FALSE(cache.isEntry("drop"));
  EXPECT_EQ(cacheFiles(), QStringList{"K"});

  ASSERT_TRUE(cache.addList("/old$thumb", "K", kDate));
  ASSERT_TRUE(cache.addList("/other$thumb", "O", kDate));
  cache.modList("/old$thumb", "/new$thumb");
  EXPECT_FALSE(cache.isEntry("/old$thumb"));
  EXPECT_EQ(cache.getFullPath("/new$thumb"), cacheDir() + "/K");
  EXPECT_EQ(cache.getDate("/new$thumb"), kDate);
  // A missing source must not overwrite or drop the entry already under the target key.
  cache.modList("/absent$thumb", "/other$thumb");
  EXPECT_EQ(cache.getFileName("/other$thumb"), "O");
  cache.modList("/absent$thumb", "/fresh$thumb");
  EXPECT_FALSE(cache.isEntry("/fresh$thumb"));
  EXPECT_EQ(cacheFiles(), QStringList{"K"});
}

TEST_F(ThumbnailCacheTest, ClearEmptiesTheIndexAndTheFolder) {
  ThumbnailFileManager cache(cacheDir());
  ASSERT_TRUE(cache.addList("k", "T", kDate, download("T")));
  ASSERT_TRUE(cache.writeFile());
  // A nested folder and a hidden file check that clearing is recursive and does not skip dot
  // files.
  fs::create_directories(dir_ / "cache/Thumbnail/stray/inner");
  std::ofstream(dir_ / "cache/Thumbnail/.hidden") << "h";
  cache.clearList();
  EXPECT_TRUE(cacheFiles().isEmpty());
  EXPECT_FALSE(cache.isEntry("k"));
  // The folder itself stays; only its contents go.
  EXPECT_TRUE(fs::exists(dir_ / "cache/Thumbnail"));
  EXPECT_FALSE(cache.readFile());
}

// Four threads add 200 keys each. The keys differ by thread, so the 800 entries never collide,
// while the map holding them is shared.
TEST_F(ThumbnailCacheTest, ConcurrentUseKeepsEveryEntry) {
  ThumbnailFileManager cache(cacheDir());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 200; ++i) {
        const QString key = QStringLiteral("/t%1/%2$thumb").arg(t).arg(i);
        cache.addList(key, QStringLiteral("n%1-%2").arg(t).arg(i), kDate);
        cache.isEntry(key);
        // Odd entries are renamed: thread 1 with i = 3 ends as "/t1/3$thumb-moved", while i = 2
        // keeps its key.
        if (i % 2) cache.modList(key, key + "-moved");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 200; ++i) {
      const QString key = QStringLiteral("/t%1/%2$thumb").arg(t).arg(i);
      EXPECT_TRUE(cache.isEntry(i % 2 ? key + "-moved" : key)) << key.toStdString();
    }
  }
}

TEST(ThumbnailCacheSharedTest, TheSharedCacheLivesInThePrivateTemporaryFolder) {
  testing::TempHome home;
  // An instance made earlier in this process would still hold the folder it was created with.
  ThumbnailFileManager::resetSharedInstance();
  ThumbnailFileManager& cache = ThumbnailFileManager::sharedInstance();
  const QString expected = QString::fromStdString(home.tmp().string()) + u'/' + Bundle::bundleIdentifier() +
                           u'-' + QString::number(geteuid()) + "/Thumbnail";
  EXPECT_EQ(cache.dirPath(), expected);
  struct stat status {};
  ASSERT_EQ(stat(expected.toLocal8Bit().constData(), &status), 0);
  // The mask drops the file type bits, leaving only the permissions.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_EQ(&ThumbnailFileManager::sharedInstance(), &cache);
  // Later users of the shared cache must not get one tied to this test's home; `cache` is not to
  // be used after this.
  ThumbnailFileManager::resetSharedInstance();
}

}  // namespace
}  // namespace kc
