// The same cases through both real backends against the fake service: the engine's storage
// (type 1) and the scripted HTTP storage (type 2). What a caller can tell apart is only the
// error's domain and code.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include "QtTestPrinters.h"
#include "StorageError.h"
#include "TestEnvironment.h"
#include "testsupport/FailingDisk.h"
#include "testsupport/LocalFiles.h"
#include "testsupport/backends/BackendTestCloud.h"

namespace kc {
namespace {

// The parameter is the storage type. A test runs once for each type and asks engine() only where
// the two services' answers differ.
class BothBackendsTest : public ::testing::TestWithParam<qint64> {
 protected:
  bool engine() const { return GetParam() == 1; }
  QString local(const QString& name) const {
    return QString::fromStdString(dir_.str()) + QLatin1Char('/') + name;
  }
  // A failed ASSERT leaves only this helper; the calling test goes on.
  void writeLocal(const QString& name, const QByteArray& bytes) const {
    QFile file(local(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  QByteArray readLocal(const QString& name) const {
    QFile file(local(name));
    // The marker text keeps a file that cannot be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // The backend's refusal of a name another kind of item holds, in the service's own code: the
  // engine's -112, the HTTP service's 409.
  void expectServiceNameTakenCode(const char* what) {
    // Returns before the error is dereferenced below.
    ASSERT_TRUE(storage->error()) << what;
    EXPECT_EQ(storage->error()->domain, engine() ? "ORVANTA" : "MORVANE") << what;
    EXPECT_EQ(storage->error()->code, engine() ? -112 : 409) << what;
  }

  // Members are built in this order, so the cloud is there before Storage::storage() is asked for
  // the backend, and it is destroyed after the storage pointer is let go.
  testing::BackendTestCloud cloud{GetParam()};
  std::shared_ptr<Storage> storage = Storage::storage();
  testing::TempDir dir_;
};

TEST_P(BothBackendsTest, AFileIsNeverUploadedOverAFolder) {
  cloud.seed("/docs/x/a.txt", "a");
  cloud.seed("/docs/x/b.txt", "b");
  writeLocal("x", "a file named like the folder");

  // The local path is a plain file and the cloud path a folder with two children. Both children
  // still listed and an empty trash show that the folder was neither replaced nor moved aside.
  storage->uploadFromLocalPath(local("x"), "/docs/x", {}, false, "overwrite", nullptr);
  expectServiceNameTakenCode("upload over a folder");
  ASSERT_TRUE(cloud.at("/docs/x"));
  EXPECT_TRUE(cloud.at("/docs/x")->IsFolder());
  EXPECT_EQ(cloud.names("/docs/x"), QStringList({"a.txt", "b.txt"}));
  EXPECT_EQ(cloud.trashPaths(), QStringList());
}

TEST_P(BothBackendsTest, MkdirOverAFileIsRefusedAndTheFileKeepsItsDate) {
  cloud.seed("/Docs/report", "the report", 1600000000);
  QDir().mkpath(local("report"));
  // Differs from the seeded 1600000000, so a refused call that still touched the date would be
  // noticed.
  const QDateTime later = QDateTime::fromSecsSinceEpoch(1700000000);
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"mkdir", [&] { storage->mkdir("/Docs/report", later); }},
      {"an empty folder's upload",
       [&] {
         // The local "report" is an empty directory, so this upload amounts to making a folder
         // where the cloud holds a file.
         storage->uploadFromLocalPath(local("report"), "/Docs/report", later, true, "overwrite", nullptr);
       }},
  };
  // Both calls meet the same seeded file, which works because a refusal leaves it as it was.
  for (const auto& test : cases) {
    test.call();
    expectServiceNameTakenCode(test.name);
    ASSERT_TRUE(cloud.at("/Docs/report")) << test.name;
    EXPECT_FALSE(cloud.at("/Docs/report")->IsFolder()) << test.name;
    EXPECT_EQ(cloud.at("/Docs/report")->modifyTime, 1600000000u) << test.name << ": the file keeps its date";
  }
}

// Names are stored composed; a caller may spell them decomposed (as a Mac's disk does).
TEST_P(BothBackendsTest, ItemsAreFoundByTheirNamesInEitherNormalForm) {
  const QString folder = QString::fromUtf8("/Caf\u00e9");
  // Respells the whole path, folder part included: the one character U+00E9 becomes an "e"
  // followed by the combining accent U+0301.
  const auto spelled = [](const QString& path, bool decomposed) {
    return decomposed ? path.normalized(QString::NormalizationForm_D) : path;
  };
  // Gives the stored, composed path. The "nfc" or "nfd" ending is plain text that gives each round
  // a file of its own, since the first round removes or renames the ones it uses.
  const auto pathOf = [&](const char* operation, bool decomposed) {
    return folder + QString::fromUtf8("/r\u00e9sum\u00e9 ") + operation + (decomposed ? " nfd" : " nfc");
  };
  for (const char* operation : {"remove", "download", "rename"})
    for (const bool decomposed : {false, true}) cloud.seed(pathOf(operation, decomposed), "r\u00e9sum\u00e9");

  for (const bool decomposed : {false, true}) {
    const char* form = decomposed ? "NFD" : "NFC";

    const QString removed = pathOf("remove", decomposed);
    // The storage gets the caller's spelling, while the checks look in the cloud under the
    // composed one.
    storage->remove(spelled(removed, decomposed), false);
    EXPECT_FALSE(storage->error()) << form;
    EXPECT_FALSE(cloud.at(removed)) << form << ": removed";
    EXPECT_TRUE(cloud.trashPaths().contains(removed)) << form << ": in the trash under its stored name";

    const QString downloaded = pathOf("download", decomposed);
    storage->downloadFileFromCloudPath(spelled(downloaded, decomposed), local("down"), {},
                                       cloud.at(downloaded)->size, nullptr);
    EXPECT_FALSE(storage->error()) << form;
    EXPECT_EQ(readLocal("down"), "r\u00e9sum\u00e9") << form;

    const QString renamed = pathOf("rename", decomposed);
    // Ends in "NFC" or "NFD", so the second round's new name does not collide with the first's.
    const QString newName = spelled(QString::fromUtf8("d\u00e9j\u00e0 ") + form, decomposed);
    storage->rename(spelled(renamed, decomposed), newName);
    EXPECT_FALSE(storage->error()) << form;
    EXPECT_FALSE(cloud.at(renamed)) << form;
    // In the decomposed round newName itself is not the stored spelling, so it is composed for the
    // lookup.
    EXPECT_TRUE(cloud.at(folder + "/" + newName.normalized(QString::NormalizationForm_C)))
        << form << ": the new name is stored composed";

    storage->mkdir(spelled(folder + QString::fromUtf8("/déjà vu"), decomposed), {});
    EXPECT_FALSE(storage->error()) << form << ": a folder made once";
    // In the second round the folder is left over from the first, so both calls there meet it in
    // the other spelling.
    storage->mkdir(spelled(folder + QString::fromUtf8("/déjà vu"), decomposed), {});
    EXPECT_FALSE(storage->error()) << form << ": a folder that exists already is made";
  }
}

// A download whose bytes the disk does not take fails with the reason, and nothing is put in
// place: the old local file stays, and no hidden file is left beside it.
class DiskRefusalTest : public BothBackendsTest {
 protected:
  static constexpr qsizetype kFileBytes = 1024 * 1024;
  // A quarter of the file's size: the small old file fits, but the 1 MiB download must run out of
  // room partway.
  static constexpr unsigned long kDiskBytes = 256 * 1024;

  // Seeds before a test body sets its limit, so the limit cannot get in the way of the seeding.
  DiskRefusalTest() { cloud.seed("/docs/big.bin", QByteArray(kFileBytes, 'b')); }

  // Puts an old file at the target, lets the download fail, then checks the reason, the old bytes
  // and the directory's listing.
  void expectRefused(const QString& folder) {
    const QString target = folder + "/down";
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old bytes") == 9);
    old.close();
    storage->downloadFileFromCloudPath("/docs/big.bin", target, {}, cloud.at("/docs/big.bin")->size, nullptr);
    ASSERT_TRUE(storage->error());
    EXPECT_TRUE(storage->error()->description.contains("cannot write"))
        << qPrintable(storage->error()->description);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old bytes");
    // Hidden files are listed too, so a leftover temporary file with a leading dot would fail
    // this.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"down"}));
  }
};

TEST_P(DiskRefusalTest, AFileLargerThanTheProcessMayWrite) {
  // Must stay in scope for the whole call below, which also writes the old file; its 9 bytes are
  // well under the limit.
  const testing::FileSizeLimit limit(kDiskBytes);
  expectRefused(QString::fromStdString(dir_.str()));
}

TEST_P(DiskRefusalTest, AFullFileSystem) {
  const std::filesystem::path at = dir_.path() / "small";
  const testing::SmallTmpfs disk(at, kDiskBytes);
  // Where the small file system cannot be set up, the case is skipped with the reason and does not
  // fail.
  if (disk.failure()) GTEST_SKIP() << *disk.failure();
  expectRefused(QString::fromStdString(at.string()));
}

// A local file with a name as long as the cloud allows is replaced by its download, its old copy
// kept in the user's Trash under its full path. Where the Trash refuses the old copy, the old
// file stays and the reason names the Trash; nothing is left beside it.
TEST_P(BothBackendsTest, ALongNamedLocalFileIsReplacedThroughTheTrashOrKept) {
  const testing::TempDir data;
  // Points the user's Trash into a directory of the test's own. It is separate from dir_, so the
  // listing at the end sees only the downloaded file.
  const testing::ScopedEnv dataHome("XDG_DATA_HOME", data.str());
  const QString trash = QString::fromStdString(data.str()) + "/Trash";
  // Linux file systems commonly allow 255 bytes in a name. Adding the 10 bytes of ".trashinfo" to
  // 247 gives 257, so the Trash cannot use this name unchanged for its info file.
  const QString name = QString(243, 'n') + ".txt";  // 247 bytes
  const QString cloudPath = "/docs/" + name;
  cloud.seed(cloudPath, "new bytes");
  writeLocal(name, "old bytes");

  storage->downloadFileFromCloudPath(cloudPath, local(name), {}, cloud.at(cloudPath)->size, nullptr);
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  EXPECT_EQ(readLocal(name), "new bytes");
  // The name in the Trash is not known beforehand, so it is taken from the listing.
  const QStringList trashed = QDir(trash + "/files").entryList(QDir::Files);
  ASSERT_EQ(trashed.size(), 1);
  EXPECT_EQ(testing::readFile(trash + "/files/" + trashed[0]), "old bytes");
  // The info file holds the original path percent-encoded with its slashes left as they are, so
  // the long name is recorded in full even if the trashed file is called something else.
  EXPECT_TRUE(testing::readFile(trash + "/info/" + trashed[0] + ".trashinfo")
                  .contains("\nPath=" + QUrl::toPercentEncoding(local(name), "/") + "\n"));

  // A plain file in place of the Trash directory makes the move fail whatever rights the test runs
  // with, which taking away permissions would not do for root.
  ASSERT_TRUE(QDir(trash).removeRecursively());
  testing::writeFile(trash, "a file where the Trash should be");
  // New content, so that the last check cannot pass on bytes left from the first download.
  writeLocal(name, "older bytes");
  storage->downloadFileFromCloudPath(cloudPath, local(name), {}, cloud.at(cloudPath)->size, nullptr);
  ASSERT_TRUE(storage->error());
  EXPECT_TRUE(storage->error()->description.startsWith("the old copy at " + local(name) +
                                                       " could not be moved to the Trash ("))
      << qPrintable(storage->error()->description);
  EXPECT_EQ(readLocal(name), "older bytes");
  // Only the old file may remain: no partial download and no second copy.
  EXPECT_EQ(QDir(local("")).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

// A picture and a movie each get their "$thumb" sibling, which goes to the trash with its file
// and comes back or goes for good with it.
TEST_P(BothBackendsTest, ThumbnailSiblingsTravelThroughTheTrashWithTheirFiles) {
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(local("picture.jpg"), "JPEG"));
  ASSERT_TRUE(QFile::copy(KC_STORAGE_TESTDATA_DIR "/poster.mp4", local("movie.mp4")));
  // Each kind of file is uploaded twice under different names, once to be restored and once to be
  // shredded.
  const struct {
    const char* local;
    const char* cloud;
    bool restore;  // else shred
  } cases[] = {
      {"picture.jpg", "/Media/restored.jpg", true},
      {"picture.jpg", "/Media/shredded.jpg", false},
      {"movie.mp4", "/Media/restored.mp4", true},
      {"movie.mp4", "/Media/shredded.mp4", false},
  };
  storage->mkdir("/Media", {});
  for (const auto& test : cases) {
    storage->uploadFromLocalPath(local(test.local), test.cloud, {}, false, "overwrite", nullptr);
    ASSERT_FALSE(storage->error()) << test.cloud << ": " << qPrintable(storage->error()->description);
  }
  // Lets work still queued by the uploads finish before the siblings are looked up.
  Dispatch::waitForGlobalQueue();

  for (const auto& test : cases) {
    const QString path = test.cloud;
    const QString sibling = path + Storage::kThumbnailSuffix;
    ASSERT_TRUE(cloud.at(sibling)) << test.cloud;
    storage->remove(path, false);
    ASSERT_FALSE(storage->error()) << test.cloud;
    EXPECT_TRUE(cloud.trashPaths().contains(sibling)) << test.cloud << ": the sibling goes along";

    // The trash is searched by file name, which is enough because the four names differ.
    std::optional<CloudEntry> trashed;
    for (const CloudEntry& entry : storage->getTrashList()) {
      // A sibling must not show up as an entry of its own; it hangs on its file's entry as the
      // thumbnail.
      EXPECT_FALSE(entry.name.endsWith(Storage::kThumbnailSuffix)) << "siblings are folded away";
      if (entry.name == QFileInfo(path).fileName()) trashed = entry;
    }
    ASSERT_TRUE(trashed) << test.cloud;
    ASSERT_TRUE(trashed->thumbnail) << test.cloud << ": the trash entry carries its sibling";
    EXPECT_EQ(trashed->thumbnail->name, QFileInfo(sibling).fileName());

    // Both calls get the href and number of the file's entry alone, so the checks below show that
    // the sibling follows without being named.
    if (test.restore)
      storage->restore(trashed->href, trashed->fileNumber);
    else
      storage->shred(trashed->href, trashed->fileNumber);
    ASSERT_FALSE(storage->error()) << test.cloud;
    // A restored file and its sibling are both back, and a shredded pair are both gone.
    EXPECT_EQ(bool(cloud.at(path)), test.restore) << test.cloud;
    EXPECT_EQ(bool(cloud.at(sibling)), test.restore) << test.cloud;
    // Holds after every case, so the next one starts with an empty trash.
    EXPECT_EQ(cloud.trashPaths(), QStringList()) << test.cloud << ": nothing stays behind in the trash";
  }
}

// A move, rename or restore onto a name the destination holds fails with the storage layer's
// -301 on either backend and changes nothing; a second try onto a free name then succeeds.
TEST_P(BothBackendsTest, MoveRenameAndRestoreOntoATakenNameAnswerNameTaken) {
  // Each call below has its own collision: Sub already holds an a.txt for the move, b.txt is taken
  // for the rename, and gone.txt is seeded again for the restore.
  cloud.seed("/Docs/a.txt", "a");
  cloud.seed("/Docs/b.txt", "b");
  cloud.seed("/Docs/Sub/a.txt", "the other a");
  cloud.seed("/Docs/gone.txt", "gone");
  storage->remove("/Docs/gone.txt", false);
  ASSERT_FALSE(storage->error());
  // The entry is fetched while the file is in the trash, because restore needs its href and
  // number.
  const std::optional<CloudEntry> trashed = [&]() -> std::optional<CloudEntry> {
    for (const CloudEntry& entry : storage->getTrashList())
      if (entry.name == "gone.txt") return entry;
    return std::nullopt;
  }();
  ASSERT_TRUE(trashed);
  // Comes after the removal, so the old gone.txt is in the trash while a new one holds its name.
  cloud.seed("/Docs/gone.txt", "a new file of the old name");

  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"move", [&] { storage->move("/Docs/a.txt", "/Docs/Sub"); }},
      {"rename", [&] { storage->rename("/Docs/a.txt", "b.txt"); }},
      {"restore", [&] { storage->restore(trashed->href, trashed->fileNumber); }},
  };
  for (const auto& test : cases) {
    test.call();
    ASSERT_TRUE(storage->error()) << test.name;
    EXPECT_EQ(storage->error()->domain, engine() ? "ORVANTA" : "MORVANE") << test.name;
    // The domain still names the backend, but the code is the same for both, so a caller can test
    // for it without knowing which one is in use.
    EXPECT_EQ(storage->error()->code, StorageCode::kNameTaken) << test.name;
  }
  QStringList docs = cloud.names("/Docs");
  // Sorting makes the comparison independent of the listing's order. It is case-sensitive, so
  // "Sub/" comes before the lower-case names.
  docs.sort();
  EXPECT_EQ(docs, QStringList({"Sub/", "a.txt", "b.txt", "gone.txt"}));
  EXPECT_EQ(cloud.names("/Docs/Sub"), QStringList({"a.txt"}));
  EXPECT_EQ(cloud.trashPaths(), QStringList({"/Docs/gone.txt"}));

  // Making a folder over a file is not translated to the shared code: the error here is -112 or
  // 409.
  storage->mkdir("/Docs/a.txt", {});
  expectServiceNameTakenCode("mkdir keeps the service's own answer");

  // The same file whose rename to b.txt was refused now gets a free name, and the earlier error
  // must be gone afterwards.
  storage->rename("/Docs/a.txt", "c.txt");
  EXPECT_FALSE(storage->error());
  EXPECT_TRUE(cloud.at("/Docs/c.txt"));
}

// Becomes the last part of the test's name, as in "/Engine". GoogleTest needs these names to be
// unique and allows only letters, digits and underscores.
std::string backendName(const ::testing::TestParamInfo<qint64>& info) {
  return info.param == 1 ? "Engine" : "ScriptedHttp";
}

INSTANTIATE_TEST_SUITE_P(, BothBackendsTest, ::testing::Values(1, 2), backendName);
// A derived suite does not take over its base's instantiation, so it needs one of its own to run.
INSTANTIATE_TEST_SUITE_P(, DiskRefusalTest, ::testing::Values(1, 2), backendName);

}  // namespace
}  // namespace kc
