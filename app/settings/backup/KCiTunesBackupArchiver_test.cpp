#include "backup/KCiTunesBackupArchiver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "FileManagerUtil.h"
#include "QtTestPrinters.h"
#include "Storage.h"
#include "core/KCError.h"
#include "core/KCManager.h"
#include "testsupport/MemoryStorage.h"
#include "testsupport/SettingsTestHome.h"
#include "testsupport/StorageTestAccount.h"
#include "testsupport/SucceededAssertion.h"

namespace kc {
namespace {

using testing::Succeeded;

const QString kCloudItems = QStringLiteral("/Settings/DEV1/import/itunes");

// Every path below the folder, relative, sorted; folders end in "/".
QStringList treeOf(const QString& folder) {
  QStringList paths;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    paths << QDir(folder).relativeFilePath(info.filePath()) + (info.isDir() ? "/" : "");
  }
  paths.sort();
  return paths;
}

// The files of the test home belong to a user, even when the tests run as root (the folder sync's
// listing leaves out what root owns).
class UserOwnedFiles : public FileAttributeSource {
 public:
  std::optional<FileAttributes> attributesOfItem(const QString& path, Error& error) const override {
    std::optional<FileAttributes> attributes = FileAttributeSource::attributesOfItem(path, error);
    if (attributes) attributes->ownerId = 1000;
    return attributes;
  }
};

class KCiTunesBackupArchiverTest : public ::testing::Test {
 protected:
  KCiTunesBackupArchiverTest() { testing::MemoryStorage::install(cloud_); }

  // A local file with a modification time that has a fraction of a second, as real ones do.
  void file(const QString& relative, const QByteArray& bytes, int minute) {
    const QString path = home_.writeFile(relative, bytes);
    const qint64 ms = at(minute).toMSecsSinceEpoch();
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, qPrintable(path), times, 0), 0);
  }
  static QDateTime at(int minute) {
    return QDateTime(QDate(2026, 4, 1), QTime(12, minute, 30, 700), Qt::UTC);
  }

  // Runs one iTunes backup into the item folder, in a run that merges against `cloudItem_`;
  // errors_ holds what it reported, run_ is the run.
  std::optional<Error> backup(const QString& itemFolder, KCiTunesBackupArchiver& archiver) {
    errors_.codes.clear();
    run_ = std::make_shared<KCRun>(KCRun::Settings{
        .deviceID = "DEV1", .basePath = home_.path("Settings"), .importiTunesPath = cloudItem_});
    archiver.setRun(run_);
    archiver.setDelegate(&errors_);
    archiver.setBasePath(home_.path(itemFolder));
    archiver.setFileAttributeSource(files_);
    return archiver.backup();
  }

  // What the end of a backup run does with an item folder: uploads it as the newest cloud item.
  // The cloud keeps dates to the whole second.
  void upload(const QString& itemFolder, const QString& cloudItem) {
    cloud_->putFolder(kCloudItems);
    const auto storage = Storage::storage();
    storage->uploadFromLocalPath(home_.path(itemFolder), cloudItem, {}, true, "overwrite", {});
    ASSERT_FALSE(storage->error()) << storage->error()->description.toStdString();
    for (const QString& path : cloud_->paths()) {
      const auto item = cloud_->item(path);
      if (!path.startsWith(cloudItem) || item->isDirectory) continue;
      cloud_->putStored(path, item->stored,
                        QDateTime::fromSecsSinceEpoch(item->modDate.toSecsSinceEpoch(), Qt::UTC));
    }
  }

  struct ErrorCodes : KCZipArchiverDelegate {
    void archiver(KCZipArchiver*, const Error& error) override { codes << error.code; }
    QList<int> codes;
  };

  UserOwnedFiles files_;
  ErrorCodes errors_;
  testing::StorageTestAccount account_;
  testing::SettingsTestHome home_;
  std::shared_ptr<testing::MemoryCloud> cloud_ = std::make_shared<testing::MemoryCloud>();
  // The cloud item the next run merges against, and the last run.
  QString cloudItem_;
  std::shared_ptr<KCRun> run_;
};

TEST_F(KCiTunesBackupArchiverTest, SecondRunCopiesOnlyNewAndNewerFiles) {
  file("Music/iTunes/iTunes Library.xml", "library v1", 1);
  file("Music/iTunes/Music/Artist/song.mp3", "song", 2);
  file("Music/iTunes/Music/Artist/older.mp3", "older", 3);
  file("Music/iTunes/Music/Artist/deleted.mp3", "deleted", 4);
  file("Library/Application Support/MobileSync/Backup/phone/Manifest.db", "manifest", 5);

  KCiTunesBackupArchiver first;
  ASSERT_TRUE(Succeeded(backup("item1", first))) << "no cloud import path: everything is copied";
  EXPECT_EQ(first.context().resultType(), KCResultTypeSuccess);
  EXPECT_EQ(run_->exportiTunesPath(), home_.path("item1"));
  EXPECT_EQ(
      treeOf(home_.path("item1")),
      QStringList({"Backup/", "Backup/phone/", "Backup/phone/Manifest.db", "iTunes/", "iTunes/Music/",
                   "iTunes/Music/Artist/", "iTunes/Music/Artist/deleted.mp3", "iTunes/Music/Artist/older.mp3",
                   "iTunes/Music/Artist/song.mp3", "iTunes/iTunes Library.xml"}));
  EXPECT_EQ(QFileInfo(home_.path("item1/iTunes/Music/Artist/song.mp3")).lastModified().toSecsSinceEpoch(),
            at(2).toSecsSinceEpoch())
      << "copies keep their date";
  ASSERT_NO_FATAL_FAILURE(upload("item1", kCloudItems + "/item1"));

  // Between the runs: one file changes, one goes back to an older version, one is deleted, and
  // new files appear in a folder both sides know and in a new folder.
  file("Music/iTunes/iTunes Library.xml", "library v2", 40);
  file("Music/iTunes/Music/Artist/older.mp3", "restored from an old copy", 0);
  QFile::remove(home_.path("Music/iTunes/Music/Artist/deleted.mp3"));
  file("Music/iTunes/Music/Artist/new.mp3", "new", 41);
  file("Library/Application Support/MobileSync/Backup/tablet/Info.plist", "tablet", 42);

  cloudItem_ = kCloudItems + "/item1";
  KCiTunesBackupArchiver second;
  ASSERT_TRUE(Succeeded(backup("item2", second)));
  EXPECT_EQ(
      treeOf(home_.path("item2")),
      QStringList({"Backup/", "Backup/tablet/", "Backup/tablet/Info.plist", "iTunes/", "iTunes/Music/",
                   "iTunes/Music/Artist/", "iTunes/Music/Artist/new.mp3", "iTunes/iTunes Library.xml"}));
  EXPECT_TRUE(cloud_->item(kCloudItems + "/item1/iTunes/Music/Artist/deleted.mp3")) << "the cloud keeps it";
}

TEST_F(KCiTunesBackupArchiverTest, FailuresFailTheItem) {
  {
    SCOPED_TRACE("no library at all");
    KCiTunesBackupArchiver archiver;
    EXPECT_FALSE(Succeeded(backup("item0", archiver)));
    EXPECT_EQ(errors_.codes, QList<int>{KCErrorFileNotFound});
    EXPECT_EQ(archiver.context().resultType(), KCResultTypeFailure);
  }
  file("Music/iTunes/iTunes Library.xml", "library", 1);
  {
    SCOPED_TRACE("no MobileSync backup folder: fails after the music folder was handled");
    KCiTunesBackupArchiver archiver;
    EXPECT_FALSE(Succeeded(backup("item1", archiver)));
    EXPECT_EQ(errors_.codes, QList<int>{KCErrorFileNotFound});
    EXPECT_EQ(archiver.context().resultType(), KCResultTypeFailure);
    EXPECT_EQ(archiver.context().errorString(), QString::fromUtf8("（バックアップ） "));
    EXPECT_TRUE(QFileInfo::exists(home_.path("item1/iTunes/iTunes Library.xml")));
  }
  file("Library/Application Support/MobileSync/Backup/phone/Manifest.db", "manifest", 5);
  cloudItem_ = kCloudItems + "/missing";
  {
    SCOPED_TRACE("the cloud item cannot be listed");
    KCiTunesBackupArchiver archiver;
    EXPECT_FALSE(Succeeded(backup("item2", archiver)));
    EXPECT_EQ(archiver.context().resultType(), KCResultTypeFailure);
  }
  cloud_->putFolder(kCloudItems + "/item1/iTunes/Music");
  cloud_->putFolder(kCloudItems + "/item1/Backup");
  cloudItem_ = kCloudItems + "/item1";
  {
    SCOPED_TRACE("stopped while the cloud is listed");
    KCiTunesBackupArchiver archiver;
    cloud_->setOnCall([&](const QString& call) {
      if (call.startsWith("getList")) archiver.stop();
    });
    EXPECT_FALSE(Succeeded(backup("item3", archiver)));
    EXPECT_EQ(errors_.codes, QList<int>{KCErrorAborted});
    EXPECT_TRUE(archiver.aborted());
    EXPECT_EQ(archiver.context().resultType(), KCResultTypeFailure);
    EXPECT_FALSE(QFileInfo::exists(home_.path("item3/iTunes/iTunes Library.xml")));
  }
}

}  // namespace
}  // namespace kc
