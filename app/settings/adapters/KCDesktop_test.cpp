#include "adapters/KCDesktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Plist.h"
#include "QtTestPrinters.h"
#include "adapters/KCException.h"
#include "backup/KCZipArchiver.h"
#include "testsupport/FakeDesktop.h"
#include "testsupport/SettingsTestHome.h"
#include "zip/ZipArchive.h"

namespace kc {
namespace {

using testing::FakeDesktopPicture;

constexpr const char* kScreenSaverFile =
    "Library/Preferences/ByHost/com.apple.screensaver.0123ABCD-4567.plist";

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop->screenList = {{"main", home.path("Pictures/sea.jpg"), {{"picture-options", "zoom"}}},
                           {"left", home.path("Pictures/old.jpg"), {{"picture-options", "centered"}}}};
  }

  QString installScreenSaverFixture() {
    const QString file = home.path(kScreenSaverFile);
    QDir().mkpath(QFileInfo(file).path());
    EXPECT_TRUE(QFile::copy(KC_SYSTEM_TESTDATA_DIR "/com.apple.screensaver.plist", file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
  }

  // The picture packed the way the desktop exporter does: one entry named by the file.
  QString packPicture(const QString& picture) {
    KCZipArchiver archiver;
    archiver.setArchiveFilePath(home.path("item/backup.zip"));
    archiver.setTargetPath(picture);
    EXPECT_TRUE(archiver.archive());
    return archiver.archiveFilePath();
  }

  testing::SettingsTestHome home;
  std::shared_ptr<FakeDesktopPicture> desktop = std::make_shared<FakeDesktopPicture>();
  KCDesktop adapter{desktop};
};

TEST_F(DesktopTest, ScreenSaverRoundTrips) {
  const QString file = installScreenSaverFixture();
  const QVariantMap original = adapter.screensaverObject();
  EXPECT_EQ(original,
            (QVariantMap{{"path", "/System/Library/Screen Savers/Flurry.saver"}, {"module_name", "Flurry"}}));

  const QVariantMap other{{"path", "/Library/Screen Savers/Aurora.saver"}, {"module_name", "Aurora"}};
  ASSERT_TRUE(adapter.loadScreensaverObject(other));
  EXPECT_EQ(adapter.screensaverObject(), other);
  const QVariantMap written = Plist::readFile(file).toMap();
  EXPECT_EQ(written.value("idleTime"), 1200);
  EXPECT_EQ(written.value("moduleDict").toMap().value("type"), 0);

  ASSERT_TRUE(adapter.loadScreensaverObject(original));
  EXPECT_EQ(Plist::readFile(file), Plist::readFile(KC_SYSTEM_TESTDATA_DIR "/com.apple.screensaver.plist"));
}

TEST_F(DesktopTest, ScreenSaverKeepsABinaryFileBinary) {
  const QString file = home.path(kScreenSaverFile);
  QDir().mkpath(QFileInfo(file).path());
  ASSERT_TRUE(Plist::writeFile(file,
                               QVariantMap{{"moduleDict", QVariantMap{{"path", "/a"}, {"moduleName", "A"}}}},
                               Plist::Format::Binary));
  ASSERT_TRUE(adapter.loadScreensaverObject({{"path", "/b"}, {"module_name", "B"}}));
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_TRUE(in.readAll().startsWith("bplist"));
}

TEST_F(DesktopTest, ScreenSaverFailures) {
  EXPECT_THROW(adapter.screensaverObject(), KCException);
  EXPECT_FALSE(adapter.loadScreensaverObject({{"path", "/b"}, {"module_name", "B"}}));

  home.writePlist(kScreenSaverFile, {{"idleTime", 300}});
  KCManager::resetSharedManager(home.roots());
  EXPECT_THROW(adapter.screensaverObject(), KCException);
  EXPECT_THROW(adapter.loadScreensaverObject({{"path", "/b"}, {"module_name", "B"}}), KCException);

  home.writePlist(kScreenSaverFile, {{"moduleDict", QVariantMap{{"path", "/a"}}}});
  EXPECT_THROW(adapter.screensaverObject(), KCException);
  EXPECT_THROW(adapter.loadScreensaverObject({{"path", "/b"}}), KCException);
}

TEST_F(DesktopTest, WallpaperIsTheMainScreensPicture) {
  EXPECT_EQ(adapter.wallpaperObject(), (QVariantMap{{"path", home.path("Pictures/sea.jpg")}}));
  desktop->screenList[0].picture.reset();
  EXPECT_THROW(adapter.wallpaperObject(), KCException);
  desktop->screenList.clear();
  EXPECT_THROW(adapter.wallpaperObject(), KCException);
}

TEST_F(DesktopTest, AnExistingPictureIsSetOnEveryScreenWithTheMainScreensOptions) {
  const QString picture = home.writeFile("Pictures/beach.jpg", "jpeg");
  ASSERT_TRUE(adapter.loadWallpaperObject({{"path", picture}}, home.path("no/backup.zip")));
  ASSERT_EQ(desktop->calls.size(), 2);
  for (const auto& call : desktop->calls) {
    EXPECT_EQ(call.path, picture);
    EXPECT_EQ(call.options, (QVariantMap{{"picture-options", "zoom"}}));
  }
  EXPECT_EQ(desktop->calls[1].screen, "left");

  desktop->refusingScreens = {"main"};
  EXPECT_FALSE(adapter.loadWallpaperObject({{"path", picture}}, {}));
  EXPECT_EQ(desktop->calls.size(), 4);
}

TEST_F(DesktopTest, AMissingPictureIsUnpackedIntoOurOwnFolder) {
  const QString picture = home.writeFile("Pictures/Trip/beach.jpg", "jpeg bytes");
  const QString archive = packPicture(picture);
  ASSERT_TRUE(QDir(home.path("Pictures/Trip")).removeRecursively());

  ASSERT_TRUE(adapter.loadWallpaperObject({{"path", picture}}, archive));
  const QString restored = QDir(KCDesktop::restoredPicturesPath()).filePath("beach.jpg");
  EXPECT_TRUE(restored.startsWith(home.path("")));
  ASSERT_EQ(desktop->calls.size(), 2);
  EXPECT_EQ(desktop->calls[0].path, restored);
  QFile in(restored);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll(), "jpeg bytes");
  EXPECT_FALSE(QFileInfo::exists(home.path("Pictures/Trip")));
}

TEST_F(DesktopTest, AnArchiveThatCannotGiveThePictureSetsNothing) {
  const QString payload = home.writeFile("payload", "escaped");
  const QString evil = home.path("evil.zip");
  {
    ZipArchive zip;
    ASSERT_TRUE(zip.CreateZipFile2(evil));
    ASSERT_TRUE(zip.addFileToZip(payload, "../beach.jpg"));
    ASSERT_TRUE(zip.CloseZipFile2());
  }
  EXPECT_FALSE(adapter.loadWallpaperObject({{"path", home.path("Gone/beach.jpg")}}, evil));
  EXPECT_FALSE(QFileInfo::exists(QDir(KCDesktop::restoredPicturesPath()).filePath("../beach.jpg")));

  EXPECT_FALSE(
      adapter.loadWallpaperObject({{"path", home.path("Gone/beach.jpg")}}, home.path("missing.zip")));
  EXPECT_FALSE(adapter.loadWallpaperObject({{"path", home.path("Gone/..")}}, evil));
  EXPECT_FALSE(adapter.loadWallpaperObject({}, evil));
  EXPECT_TRUE(desktop->calls.isEmpty());
}

}  // namespace
}  // namespace kc
