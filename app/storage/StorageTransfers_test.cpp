/*
 * Runs whole transfers of Storage against a cloud kept in memory and checks both ends: what the
 * cloud stored, which calls it took, and what lies in a temporary local folder. The fixture
 * installs that cloud as the backend, so the objects from Storage::storage() in a test work on the
 * same items. Thumbnails are made on the global queue, so a test that looks at them has to wait
 * for the queue first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include "QtTestPrinters.h"
#include "Storage.h"
#include "StorageError.h"
#include "testsupport/MemoryStorage.h"
#include "testsupport/StorageTestAccount.h"

namespace kc {
namespace {

using testing::MemoryCloud;
using testing::MemoryStorage;

// One call of the transfer callback, with its arguments as they came.
struct Report {
  int type;
  QString path;
  quint64 value;
  bool operator==(const Report&) const = default;
};

class StorageTransfersTest : public ::testing::Test {
 protected:
  // The members declared below are built before this body runs, so cloud_ is ready to install. The
  // account comes first among them and is therefore torn down last.
  StorageTransfersTest() { MemoryStorage::install(cloud_); }

  QString local(const QString& relative) const { return QString::fromStdString(dir_.str()) + "/" + relative; }
  void write(const QString& relative, const QByteArray& bytes) const {
    // Makes the parent folders too, so a test can name a nested file straight away.
    QDir().mkpath(QFileInfo(local(relative)).path());
    QFile file(local(relative));
    // A fatal assertion leaves only this helper: the test is marked as failed but goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray read(const QString& relative) const {
    QFile file(local(relative));
    // The marker tells a file that is absent from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  void writePicture(const QString& relative) const {
    // Wider than tall, so the square thumbnail size cannot come from the picture itself. The bytes
    // are JPEG whatever extension the name has.
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(local(relative), "JPEG"));
  }
  TransferCallback recorder() {
    return [this](int type, const QString& path, quint64 value) {
      // Thumbnail reports arrive on a queue thread while the test's own thread may be adding
      // others. The callback also holds the fixture's address, so the queue must be empty before
      // the fixture goes.
      std::lock_guard lock(mutex_);
      reports_.push_back({type, path, value});
    };
  }
  std::vector<Report> reportsOf(int type) {
    std::lock_guard lock(mutex_);
    std::vector<Report> selected;
    for (const Report& report : reports_)
      if (report.type == type) selected.push_back(report);
    return selected;
  }
  // The tree of a local folder, files with their bytes.
  QStringList localTree(const QString& relative) const {
    // Folders appear as "sub/" and files as "doc.txt=hello", so one comparison covers names and
    // contents. Hidden items are listed too, which would show a ".part" file left behind by a
    // download. Sorting removes the order of the disk.
    QStringList tree;
    QDir base(local(relative));
    for (QDirIterator it(local(relative), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
      const QFileInfo info(it.next());
      tree.append(base.relativeFilePath(info.filePath()) +
                  (info.isDir() ? "/" : "=" + read(relative + "/" + base.relativeFilePath(info.filePath()))));
    }
    tree.sort();
    return tree;
  }

  testing::StorageTestAccount account_;
  testing::TempDir dir_;
  std::shared_ptr<MemoryCloud> cloud_ = std::make_shared<MemoryCloud>();
  std::mutex mutex_;
  std::vector<Report> reports_;
};

TEST_F(StorageTransfersTest, FolderTreeGoesUpEncryptedAndComesBackIdentical) {
  write("up/doc.txt", "hello");
  write("up/.hidden", "secret");
  write("up/.git/config", "x");
  // Written with a plain e and a combining accent, 9 characters before the change to form C and 8
  // after it, which the expected cloud path shows.
  write("up/sub/cafe\u0301.txt", "nfd name");
  write("up/sub/empty.bin", "");
  writePicture("up/Pic.JPG");
  ASSERT_EQ(symlink("doc.txt", local("up/link").toUtf8().constData()), 0);
  ASSERT_EQ(mkfifo(local("up/fifo").toUtf8().constData(), 0600), 0);
  cloud_->putFolder("/Sync");

  const auto storage = Storage::storage();
  storage->uploadFromLocalPath(local("up"), "/Sync/up", QDateTime(), true, "overwrite", recorder());
  ASSERT_FALSE(storage->error()) << storage->error()->description.toStdString();
  // Without the wait, the thumbnail might not be in the cloud yet when its paths are compared.
  Dispatch::waitForGlobalQueue();

  EXPECT_EQ(cloud_->paths(), QStringList({"/Sync", "/Sync/up", "/Sync/up/Pic.JPG", "/Sync/up/Pic.JPG$thumb",
                                          "/Sync/up/doc.txt", "/Sync/up/sub", "/Sync/up/sub/caf\u00E9.txt",
                                          "/Sync/up/sub/empty.bin"}))
      << "hidden items, links and pipes stay home; names go up in normal form C";
  // The 5 bytes of "hello" take 16 in the cloud, and so does the empty file below: the cipher pads
  // to a full block even when there is nothing to encrypt.
  EXPECT_EQ(cloud_->item("/Sync/up/doc.txt")->stored.size(), 16);
  EXPECT_NE(cloud_->item("/Sync/up/doc.txt")->stored, "hello");
  EXPECT_EQ(cloud_->item("/Sync/up/sub/empty.bin")->stored.size(), 16);
  const std::vector<Report> started = reportsOf(TransferType::kStarted);
  // The types are written as numbers here, 0 for a start and 3 below for a thumbnail, so changing
  // the values of TransferType breaks this test.
  EXPECT_NE(std::find(started.begin(), started.end(), Report{0, local("up/sub"), 0}), started.end())
      << "entering a subfolder is reported with its local path";
  EXPECT_EQ(reportsOf(TransferType::kThumbnailUploaded), std::vector<Report>{(Report{3, "", 0})});

  storage->downloadFromCloudPath("/Sync/up", local("down"), QDateTime(), 0, true, nullptr);
  ASSERT_FALSE(storage->error());
  EXPECT_EQ(localTree("down"), QStringList({"Pic.JPG=" + read("up/Pic.JPG"), "doc.txt=hello", "sub/",
                                            "sub/caf\u00E9.txt=nfd name", "sub/empty.bin="}));
  // The thumbnail lies beside the picture in the cloud, but a folder download must not fetch it as
  // a file of its own.
  for (const QString& call : cloud_->calls())
    EXPECT_FALSE(call.endsWith("$thumb") && call.startsWith("download"));
}

TEST_F(StorageTransfersTest, AFailedFileStopsTheFolderUploadAndGetsItsPreviousVersionBack) {
  // The test counts on the folder being walked in the order of names: a goes up, b fails and c is
  // not reached.
  write("up/a", "new a");
  write("up/b", "new b");
  write("up/c", "new c");
  const auto seed = Storage::storage();
  // Lies outside the "up" folder, so the folder upload does not pick it up.
  write("old", "old b");
  cloud_->putFolder("/Sync/up");
  seed->uploadFromLocalPath(local("old"), "/Sync/up/b", QDateTime(), false, "overwrite", nullptr);
  ASSERT_FALSE(seed->error());
  // Kept as encrypted bytes; finding the same ones at the end shows that the old item itself came
  // back.
  const QByteArray oldStored = cloud_->item("/Sync/up/b")->stored;
  cloud_->failOn("store", "/Sync/up/b", Error{"MEMORY", 507, "refused"});

  const auto storage = Storage::storage();
  storage->uploadFromLocalPath(local("up"), "/Sync/up", QDateTime(), true, "overwrite", nullptr);
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->code, 507) << "the upload's error stays";
  EXPECT_TRUE(cloud_->item("/Sync/up/a"));
  EXPECT_FALSE(cloud_->item("/Sync/up/c")) << "the walk stops at the failure";
  ASSERT_TRUE(cloud_->item("/Sync/up/b"));
  EXPECT_EQ(cloud_->item("/Sync/up/b")->stored, oldStored) << "the previous version is back";
}

TEST_F(StorageTransfersTest, AFullAccountUploadsNothingAndRestoresNothing) {
  write("doc.txt", "deleted version");
  // The 16 bytes matter: over capacity means strictly more than the limit, and with nothing used 0
  // > 0 would let the upload through.
  cloud_->putStored("/Sync/other.bin", "0123456789abcdef");  // something used
  const auto seed = Storage::storage();
  seed->uploadFromLocalPath(local("doc.txt"), "/Sync/doc.txt", QDateTime(), false, "overwrite", nullptr);
  // Puts a version in the trash that a mistaken restore would bring back, so the check at the end
  // can notice one.
  seed->remove("/Sync/doc.txt", false);
  ASSERT_FALSE(seed->error());
  account_.web().Handler().UpdateProfile([](fakecloud::AccountProfile& p) { p.storageCapacity = "0"; });
  // The capacity is read from the server object, which has to fetch the changed profile first. "0"
  // gigabytes shifted by 30 bits is still 0 bytes.
  testing::StorageTestAccount::server().getContractInfo();
  // Empties the call log, so that what is read later comes from the upload under test alone.
  cloud_->takeCalls();

  write("doc.txt", "new version");
  const auto storage = Storage::storage();
  storage->uploadFromLocalPath(local("doc.txt"), "/Sync/doc.txt", QDateTime(), false, "overwrite", nullptr);
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->code, StorageCode::kStorageOver);
  // The query for the used space is the whole traffic: no upload, no thumbnail and no restore
  // followed it.
  EXPECT_EQ(cloud_->takeCalls(), QStringList({"getStorageInfo "}));
  EXPECT_FALSE(cloud_->item("/Sync/doc.txt")) << "the deleted version stays in the trash";
  EXPECT_EQ(cloud_->trashPaths().size(), 1);
}

TEST_F(StorageTransfersTest, AFailedDownloadLeavesTheLocalFileAlone) {
  write("keep.txt", "local copy");
  const auto storage = Storage::storage();
  // The size must not be 0 here, as a file of size 0 is created locally without asking the cloud
  // and the download would succeed.
  storage->downloadFromCloudPath("/Sync/missing.txt", local("keep.txt"), QDateTime(), 10, false, nullptr);
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(read("keep.txt"), "local copy");
}

TEST_F(StorageTransfersTest, WithoutAWholeSecretKeyNothingIsUploaded) {
  // Ten hex digits make 5 bytes, too few to be accepted as a key.
  account_.web().Handler().UpdateProfile([](fakecloud::AccountProfile& p) { p.secretKey = "0011223344"; });
  ASSERT_EQ(testing::StorageTestAccount::server().getSecretKey(), std::nullopt);
  write("doc.txt", "hello");
  const auto storage = Storage::storage();
  EXPECT_EQ(storage->cryptFile(FileCipher::kEncrypt, local("doc.txt"), local("doc.enc")),
            FileCipher::kCipherFailure);
  // The upload has to fail as well, rather than send the file unencrypted.
  storage->uploadFromLocalPath(local("doc.txt"), "/doc.txt", QDateTime(), false, "overwrite", nullptr);
  EXPECT_TRUE(storage->error());
  EXPECT_FALSE(cloud_->item("/doc.txt"));
}

TEST_F(StorageTransfersTest, PicturesAndMoviesGetAJpegThumbnailSibling) {
  writePicture("pic.JPG");
  ASSERT_TRUE(QFile::copy(KC_STORAGE_TESTDATA_DIR "/poster.mp4", local("clip.MP4")));  // red, then blue
  write("broken.mov", "not a movie");
  write("notes.txt", "text");
  cloud_->putFolder("/Photos");
  // The broken movie has a movie's extension but no frame to decode, and the text file's extension
  // is in neither list. Both still upload without an error, since a missing thumbnail is not a
  // failure.
  const struct {
    const char* name;
    QSize thumbnail;  // empty: no sibling
  } cases[] = {
      {"pic.JPG", QSize(128, 128)},
      {"clip.MP4", QSize(64, 64)},
      {"broken.mov", QSize()},
      {"notes.txt", QSize()},
  };
  const auto storage = Storage::storage();
  for (const auto& test : cases) {
    storage->uploadFromLocalPath(local(test.name), QString("/Photos/") + test.name, QDateTime(), false,
                                 "overwrite", recorder());
    ASSERT_FALSE(storage->error()) << test.name;
  }
  Dispatch::waitForGlobalQueue();
  EXPECT_EQ(reportsOf(TransferType::kThumbnailUploaded).size(), 2u);

  for (const auto& test : cases) {
    const std::optional<MemoryCloud::Item> sibling = cloud_->item(QString("/Photos/") + test.name + "$thumb");
    ASSERT_EQ(bool(sibling), !test.thumbnail.isEmpty()) << test.name;
    if (!sibling) continue;
    write("sibling.enc", sibling->stored);
    // Thumbnails are encrypted like other files, so the stored bytes are decrypted before they can
    // be read as an image.
    ASSERT_EQ(storage->cryptFile(FileCipher::kDecrypt, local("sibling.enc"), local("sibling")), 0);
    QImageReader reader(local("sibling"));
    EXPECT_EQ(reader.format(), "jpeg") << test.name;
    const QImage thumbnail = reader.read();
    EXPECT_EQ(thumbnail.size(), test.thumbnail) << test.name;
  }
  // The movie's first frame, its proportions kept: red between white bands.
  QImageReader movie(local("sibling"));
  // The file still holds the clip's thumbnail, as the two cases after it have none and skip the
  // writing. A case with a thumbnail added behind the clip would change what is read here.
  const QImage poster = movie.read();
  // The centre of the 64 by 64 image lies in the frame and row 2 in the band above it. White is
  // high in blue and the red frame is not, so blue tells them apart, with room for JPEG's loss of
  // colour.
  const QColor middle = poster.pixelColor(32, 32);
  EXPECT_GT(middle.red(), 200);
  EXPECT_LT(middle.blue(), 60);
  EXPECT_GT(poster.pixelColor(32, 2).blue(), 200) << "white above the frame";
}

TEST_F(StorageTransfersTest, ThumbnailsAreServedFromTheCacheWhileTheirDateMatches) {
  writePicture("pic.png");
  cloud_->putFolder("/Photos");
  const auto storage = Storage::storage();
  storage->uploadFromLocalPath(local("pic.png"), "/Photos/pic.png", QDateTime(), false, "overwrite", nullptr);
  Dispatch::waitForGlobalQueue();
  const CloudEntry entry = storage->getList("/Photos").first();
  ASSERT_TRUE(entry.thumbnail);
  const QDateTime date(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
  // Counts over the whole test, so the expected numbers run 1, 1, 2 and not 1, 0, 1.
  auto downloads = [&] { return cloud_->calls().filter("download /Photos/pic.png$thumb").size(); };

  const QImage first = storage->getThumnbnailAtPath(entry.thumbnail->path, entry.thumbnail->size, date);
  EXPECT_EQ(first.size(), QSize(128, 128));
  EXPECT_EQ(downloads(), 1);
  EXPECT_EQ(storage->getThumnbnailAtPath(entry.thumbnail->path, entry.thumbnail->size, date).size(),
            QSize(128, 128));
  EXPECT_EQ(downloads(), 1) << "same date: from the cache";
  EXPECT_FALSE(
      storage->getThumnbnailAtPath(entry.thumbnail->path, entry.thumbnail->size, date.addSecs(60)).isNull());
  EXPECT_EQ(downloads(), 2) << "newer date: fetched again";

  // A thumbnail that the cloud does not have gives both a null image and an error.
  EXPECT_TRUE(storage->getThumnbnailAtPath("/Photos/none$thumb", 10, date).isNull());
  EXPECT_TRUE(storage->error());
}

}  // namespace
}  // namespace kc
