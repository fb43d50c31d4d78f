#include "adapters/KCDesktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "GnomeDesktopPicture.h"
#include "GnomeScreenSaver.h"
#include "Plist.h"
#include "QtTestPrinters.h"
#include "adapters/KCException.h"
#include "testsupport/FakeDesktop.h"
#include "testsupport/GnomeTestSchemas.h"
#include "testsupport/MissingSystemService.h"
#include "testsupport/SettingsTestHome.h"
#include "testsupport/SucceededAssertion.h"
#include "zip/ZipArchive.h"

namespace kc {
namespace {

using testing::FakeDesktopPicture;
using testing::FakeScreenSaver;
using testing::Succeeded;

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
    const QString archive = home.path("item/backup.zip");
    QDir().mkpath(QFileInfo(archive).path());
    ZipArchive zip;
    EXPECT_TRUE(zip.CreateZipFile2(archive));
    EXPECT_TRUE(zip.addFileToZip(picture, QFileInfo(picture).fileName()));
    EXPECT_TRUE(zip.CloseZipFile2());
    return archive;
  }

  testing::SettingsTestHome home;
  std::shared_ptr<FakeDesktopPicture> desktop = std::make_shared<FakeDesktopPicture>();
  std::shared_ptr<FakeScreenSaver> screenSaver = std::make_shared<FakeScreenSaver>();
  KCDesktop adapter{desktop, screenSaver};
};

TEST_F(DesktopTest, ScreenSaverRoundTrips) {
  const QString file = installScreenSaverFixture();
  const QVariantMap original = adapter.screensaverObject();
  EXPECT_EQ(original,
            (QVariantMap{{"path", "/System/Library/Screen Savers/Flurry.saver"}, {"module_name", "Flurry"}}));

  const QVariantMap other{{"path", "/Library/Screen Savers/Aurora.saver"}, {"module_name", "Aurora"}};
  ASSERT_TRUE(Succeeded(adapter.loadScreensaverObject(other)));
  EXPECT_EQ(adapter.screensaverObject(), other);
  const QVariantMap written = Plist::readFile(file).toMap();
  EXPECT_EQ(written.value("idleTime"), 1200);
  EXPECT_EQ(written.value("moduleDict").toMap().value("type"), 0);

  ASSERT_TRUE(Succeeded(adapter.loadScreensaverObject(original)));
  EXPECT_EQ(Plist::readFile(file), Plist::readFile(KC_SYSTEM_TESTDATA_DIR "/com.apple.screensaver.plist"));
}

TEST_F(DesktopTest, ScreenSaverKeepsABinaryFileBinary) {
  const QString file = home.path(kScreenSaverFile);
  QDir().mkpath(QFileInfo(file).path());
  ASSERT_TRUE(Plist::writeFile(file,
                               QVariantMap{{"moduleDict", QVariantMap{{"path", "/a"}, {"moduleName", "A"}}}},
                               Plist::Format::Binary));
  ASSERT_TRUE(Succeeded(adapter.loadScreensaverObject({{"path", "/b"}, {"module_name", "B"}})));
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_TRUE(in.readAll().startsWith("bplist"));
}

TEST_F(DesktopTest, ScreenSaverFailures) {
  // Neither the preferences file nor a screen saver of the desktop: nothing to back up or restore.
  EXPECT_EQ(adapter.screensaverObject(), QVariantMap());
  EXPECT_TRUE(Succeeded(adapter.loadScreensaverObject({{"path", "/b"}, {"module_name", "B"}})));

  home.writePlist(kScreenSaverFile, {{"idleTime", 300}});
  KCManager::resetSharedManager(home.roots());
  EXPECT_THROW(adapter.screensaverObject(), KCException);
  EXPECT_THROW(adapter.loadScreensaverObject({{"path", "/b"}, {"module_name", "B"}}), KCException);

  home.writePlist(kScreenSaverFile, {{"moduleDict", QVariantMap{{"path", "/a"}}}});
  EXPECT_THROW(adapter.screensaverObject(), KCException);
  EXPECT_THROW(adapter.loadScreensaverObject({{"path", "/b"}}), KCException);
}

TEST_F(DesktopTest, WithoutThePreferencesFileTheDesktopsOwnScreenSaverRoundTrips) {
  const QString lock = home.writeFile("Pictures/lock.png", "png");
  const QString other = home.writeFile("Pictures/other.png", "png");
  screenSaver->current = ScreenSaverSettings{"org.gnome.desktop.screensaver", lock, 300, true};
  const QVariantMap original = adapter.screensaverObject();
  EXPECT_EQ(original, (QVariantMap{{"path", lock},
                                   {"module_name", "org.gnome.desktop.screensaver"},
                                   {"idle_delay", 300u},
                                   {"lock_enabled", true}}));

  screenSaver->current = ScreenSaverSettings{"org.gnome.desktop.screensaver", other, 0, false};
  ASSERT_TRUE(Succeeded(adapter.loadScreensaverObject(original)));
  EXPECT_EQ(adapter.screensaverObject(), original);
}

// What a screen saver record does to the desktop's own screen saver, and whether the restore
// succeeds: another desktop's record or an empty one is nothing to restore.
TEST_F(DesktopTest, AScreenSaverRecordIsRestoredOnlyOnItsOwnDesktop) {
  const QString lock = home.writeFile("Pictures/lock.png", "png");
  const QString newer = home.writeFile("Pictures/newer.png", "png");
  const QString gnome = "org.gnome.desktop.screensaver";
  const ScreenSaverSettings before{gnome, lock, 300, true};
  struct Case {
    const char* name;
    QVariantMap record;
    bool refusing;
    bool restored;
    ScreenSaverSettings after;
    int errorCode;  // the screen saver's reason; 0 for none
  };
  const Case cases[] = {
      {"own, every member",
       {{"path", newer}, {"module_name", gnome}, {"idle_delay", 60u}, {"lock_enabled", false}},
       false,
       true,
       {gnome, newer, 60, false},
       0},
      {"own, without the desktop's members", {{"path", ""}, {"module_name", gnome}}, false, true, before, 0},
      {"own, a picture that is not here",
       {{"path", home.path("Pictures/gone.png")}, {"module_name", gnome}, {"idle_delay", 60u}},
       false,
       true,
       {gnome, lock, 60, true},
       0},
      {"own, a picture path that is a folder",
       {{"path", home.path("Pictures")}, {"module_name", gnome}},
       false,
       true,
       before,
       0},
      {"own, not written", {{"path", newer}, {"module_name", gnome}}, true, false, before, 2},
      {"another desktop's",
       {{"path", "/Library/Screen Savers/Flurry.saver"}, {"module_name", "Flurry"}},
       true,
       true,
       before,
       0},
      {"empty", {}, true, true, before, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screenSaver->current = before;
    screenSaver->refusing = c.refusing;
    const std::optional<Error> reason = adapter.loadScreensaverObject(c.record);
    EXPECT_EQ(!reason, c.restored);
    EXPECT_EQ(screenSaver->current, c.after);
    EXPECT_EQ(reason ? reason->code : 0, c.errorCode);
  }
}

TEST_F(DesktopTest, WithoutAScreenToSetTheWallpaperOnTheImportFails) {
  const QString picture = home.writeFile("Pictures/Trip/beach.jpg", "jpeg bytes");
  const QString archive = packPicture(picture);
  desktop->screenList.clear();
  EXPECT_THROW(adapter.loadWallpaperObject({{"path", picture}}, archive), KCException);
  ASSERT_TRUE(QDir(home.path("Pictures/Trip")).removeRecursively());
  EXPECT_THROW(adapter.loadWallpaperObject({{"path", picture}}, archive), KCException);
  EXPECT_FALSE(QFileInfo::exists(KCDesktop::restoredPicturesPath()));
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
  ASSERT_TRUE(Succeeded(adapter.loadWallpaperObject({{"path", picture}}, home.path("no/backup.zip"))));
  ASSERT_EQ(desktop->calls.size(), 2);
  for (const auto& call : desktop->calls) {
    EXPECT_EQ(call.path, picture);
    EXPECT_EQ(call.options, (QVariantMap{{"picture-options", "zoom"}}));
  }
  EXPECT_EQ(desktop->calls[1].screen, "left");

  desktop->refusingScreens = {"main"};
  EXPECT_FALSE(Succeeded(adapter.loadWallpaperObject({{"path", picture}}, {})));
  EXPECT_EQ(desktop->calls.size(), 4);
}

TEST_F(DesktopTest, AMissingPictureIsUnpackedIntoOurOwnFolder) {
  const QString picture = home.writeFile("Pictures/Trip/beach.jpg", "jpeg bytes");
  const QString archive = packPicture(picture);
  ASSERT_TRUE(QDir(home.path("Pictures/Trip")).removeRecursively());

  ASSERT_TRUE(Succeeded(adapter.loadWallpaperObject({{"path", picture}}, archive)));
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
  EXPECT_FALSE(Succeeded(adapter.loadWallpaperObject({{"path", home.path("Gone/beach.jpg")}}, evil)));
  EXPECT_FALSE(QFileInfo::exists(QDir(KCDesktop::restoredPicturesPath()).filePath("../beach.jpg")));

  EXPECT_FALSE(Succeeded(
      adapter.loadWallpaperObject({{"path", home.path("Gone/beach.jpg")}}, home.path("missing.zip"))));
  EXPECT_FALSE(Succeeded(adapter.loadWallpaperObject({{"path", home.path("Gone/..")}}, evil)));
  EXPECT_FALSE(Succeeded(adapter.loadWallpaperObject({}, evil)));
  EXPECT_TRUE(desktop->calls.isEmpty());
}

// The adapter on GNOME's own settings (real schemas, in memory): what one desktop backs up, another
// takes back; a desktop without those settings backs up no screen saver and fails the picture.
class GnomeDesktopAdapterTest : public ::testing::Test {
 protected:
  static KCDesktop adapterOn(const testing::GnomeTestSchemas& schemas) {
    const std::shared_ptr<GnomeSettings> settings = schemas.settings();
    return KCDesktop(std::make_shared<GnomeDesktopPicture>(settings),
                     std::make_shared<GnomeScreenSaver>(settings));
  }

  testing::SettingsTestHome home;
};

TEST_F(GnomeDesktopAdapterTest, TheDesktopMovesToAnotherGnomeDesktop) {
  testing::GnomeTestSchemas schemas{testing::kGnomeDesktopSchemas};
  if (!schemas.missing().isEmpty()) KC_MISSING_SYSTEM_SERVICE(schemas.missing().toStdString());
  KCDesktop source = adapterOn(schemas);
  const QString picture = home.writeFile("Pictures/sea.jpg", "jpeg");
  ASSERT_TRUE(Succeeded(source.loadWallpaperObject({{"path", picture}}, {})));
  ASSERT_TRUE(Succeeded(source.loadScreensaverObject({{"path", ""},
                                                      {"module_name", "org.gnome.desktop.screensaver"},
                                                      {"idle_delay", 600},
                                                      {"lock_enabled", false}})));

  const QVariantMap wallpaper = source.wallpaperObject();
  const QVariantMap screensaver = source.screensaverObject();
  EXPECT_EQ(wallpaper, (QVariantMap{{"path", picture}}));
  EXPECT_EQ(screensaver.value("idle_delay"), 600u);

  KCDesktop target = adapterOn(schemas);
  ASSERT_TRUE(Succeeded(target.loadWallpaperObject(wallpaper, {})));
  ASSERT_TRUE(Succeeded(target.loadScreensaverObject(screensaver)));
  EXPECT_EQ(target.wallpaperObject(), wallpaper);
  EXPECT_EQ(target.screensaverObject(), screensaver);
}

TEST_F(GnomeDesktopAdapterTest, WithoutGnomesSchemasTheScreenSaverIsEmptyAndThePictureFails) {
  testing::GnomeTestSchemas schemas{{testing::kUnrelatedSchema}};
  if (!schemas.missing().isEmpty()) KC_MISSING_SYSTEM_SERVICE(schemas.missing().toStdString());
  KCDesktop adapter = adapterOn(schemas);
  EXPECT_EQ(adapter.screensaverObject(), QVariantMap());
  EXPECT_THROW(adapter.wallpaperObject(), KCException);
  const QString picture = home.writeFile("Pictures/sea.jpg", "jpeg");
  EXPECT_THROW(adapter.loadWallpaperObject({{"path", picture}}, {}), KCException);
  EXPECT_TRUE(Succeeded(
      adapter.loadScreensaverObject({{"path", ""}, {"module_name", "org.gnome.desktop.screensaver"}})));
}

}  // namespace
}  // namespace kc
