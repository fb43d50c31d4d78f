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
#include "adapters/PictureFile.h"
#include "core/KCError.h"
#include "testsupport/FakeDesktop.h"
#include "testsupport/GnomeTestSchemas.h"
#include "testsupport/MissingSystemService.h"
#include "testsupport/SettingsTestHome.h"
#include "testsupport/SucceededAssertion.h"
#include "testsupport/TestPictures.h"
#include "zip/ZipArchive.h"

namespace kc {
namespace {

using testing::FakeDesktopPicture;
using testing::FakeScreenSaver;
using testing::fileBytes;
using testing::pictureBytes;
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
  ASSERT_TRUE(Succeeded(adapter.loadScreensaverObject(other, {})));
  EXPECT_EQ(adapter.screensaverObject(), other);
  const QVariantMap written = Plist::readFile(file).toMap();
  EXPECT_EQ(written.value("idleTime"), 1200);
  EXPECT_EQ(written.value("moduleDict").toMap().value("type"), 0);

  ASSERT_TRUE(Succeeded(adapter.loadScreensaverObject(original, {})));
  EXPECT_EQ(Plist::readFile(file), Plist::readFile(KC_SYSTEM_TESTDATA_DIR "/com.apple.screensaver.plist"));
}

TEST_F(DesktopTest, ScreenSaverKeepsABinaryFileBinary) {
  const QString file = home.path(kScreenSaverFile);
  QDir().mkpath(QFileInfo(file).path());
  ASSERT_TRUE(Plist::writeFile(file,
                               QVariantMap{{"moduleDict", QVariantMap{{"path", "/a"}, {"moduleName", "A"}}}},
                               Plist::Format::Binary));
  ASSERT_TRUE(Succeeded(adapter.loadScreensaverObject({{"path", "/b"}, {"module_name", "B"}}, {})));
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_TRUE(in.readAll().startsWith("bplist"));
}

TEST_F(DesktopTest, ScreenSaverFailures) {
  // Neither the preferences file nor a screen saver of the desktop: nothing to back up or restore.
  EXPECT_EQ(adapter.screensaverObject(), QVariantMap());
  EXPECT_TRUE(Succeeded(adapter.loadScreensaverObject({{"path", "/b"}, {"module_name", "B"}}, {})));

  home.writePlist(kScreenSaverFile, {{"idleTime", 300}});
  KCManager::resetSharedManager(home.roots());
  EXPECT_THROW(adapter.screensaverObject(), KCException);
  EXPECT_THROW(adapter.loadScreensaverObject({{"path", "/b"}, {"module_name", "B"}}, {}), KCException);

  home.writePlist(kScreenSaverFile, {{"moduleDict", QVariantMap{{"path", "/a"}}}});
  EXPECT_THROW(adapter.screensaverObject(), KCException);
  EXPECT_THROW(adapter.loadScreensaverObject({{"path", "/b"}}, {}), KCException);
}

TEST_F(DesktopTest, WithoutThePreferencesFileTheDesktopsOwnScreenSaverRoundTrips) {
  const QString lock = home.writeFile("Pictures/lock.png", pictureBytes());
  const QString other = home.writeFile("Pictures/other.png", pictureBytes("PNG", Qt::red));
  screenSaver->current = ScreenSaverSettings{"org.gnome.desktop.screensaver", lock, 300, true};
  const QVariantMap original = adapter.screensaverObject();
  EXPECT_EQ(original, (QVariantMap{{"path", lock},
                                   {"module_name", "org.gnome.desktop.screensaver"},
                                   {"idle_delay", 300u},
                                   {"lock_enabled", true}}));
  const QString archive = packPicture(lock);

  screenSaver->current = ScreenSaverSettings{"org.gnome.desktop.screensaver", other, 0, false};
  ASSERT_TRUE(Succeeded(adapter.loadScreensaverObject(original, archive)));
  QVariantMap restored = original;
  restored.insert("path", QDir(KCDesktop::restoredPicturesPath()).filePath("lock.png"));
  EXPECT_EQ(adapter.screensaverObject(), restored);
  EXPECT_EQ(fileBytes(restored.value("path").toString()), fileBytes(lock));
}

// What a screen saver record does to the desktop's own screen saver, and whether the restore
// succeeds: another desktop's record or an empty one is nothing to restore. Its picture comes
// from the item's archive (which holds newer.png) or not at all.
TEST_F(DesktopTest, AScreenSaverRecordIsRestoredOnlyOnItsOwnDesktop) {
  const QString lock = home.writeFile("Pictures/lock.png", pictureBytes());
  const QString newer = home.writeFile("Pictures/newer.png", pictureBytes("PNG", Qt::red));
  const QString key = home.writeFile(".ssh/id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----");
  const QString archive = packPicture(newer);
  const QString restoredNewer = QDir(KCDesktop::restoredPicturesPath()).filePath("newer.png");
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
       {{"path", "/elsewhere/newer.png"},
        {"module_name", gnome},
        {"idle_delay", 60u},
        {"lock_enabled", true}},
       false,
       true,
       {gnome, restoredNewer, 60, true},
       0},
      {"own, without the desktop's members", {{"path", ""}, {"module_name", gnome}}, false, true, before, 0},
      {"own, a picture the item does not hold",
       {{"path", home.path("Pictures/gone.png")}, {"module_name", gnome}, {"idle_delay", 60u}},
       false,
       true,
       {gnome, lock, 60, true},
       0},
      {"own, a file of this computer the item does not hold",
       {{"path", key}, {"module_name", gnome}},
       false,
       true,
       before,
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
    const std::optional<Error> reason = adapter.loadScreensaverObject(c.record, archive);
    EXPECT_EQ(!reason, c.restored);
    EXPECT_EQ(screenSaver->current, c.after);
    EXPECT_EQ(reason ? reason->code : 0, c.errorCode);
  }
}

// A record may guard the screen more, never less: it does not turn the lock off, nor set the idle
// delay to never or far past this computer's own; the rest of it is restored, and what was kept
// is named.
TEST_F(DesktopTest, AScreenSaverRecordNeverLeavesTheScreenLessGuarded) {
  const QString gnome = "org.gnome.desktop.screensaver";
  const QString lockKept = QString::fromUtf8(kKeptLockText);
  const QString delayKept = QString::fromUtf8(kKeptIdleDelayText);
  struct Case {
    const char* name;
    uint delay;  // this computer's, then the record's
    bool lock;
    uint recordedDelay;
    bool recordedLock;
    uint delayAfter;
    bool lockAfter;
    QStringList kept;
  };
  const Case cases[] = {
      {"lock off and never", 300, true, 0, false, 300, true, {delayKept, lockKept}},
      {"lock off", 300, true, 600, false, 600, true, {lockKept}},
      {"a longer delay", 300, true, 900, true, 900, true, {}},
      {"a delay past an hour", 300, true, 7200, true, 300, true, {delayKept}},
      {"a delay past an hour, shorter than ours", 10800, true, 7200, true, 7200, true, {}},
      {"a shorter delay and the lock on", 300, false, 60, true, 60, true, {}},
      {"a delay where ours is never", 0, false, 7200, false, 7200, false, {}},
      {"never and off as ours are", 0, false, 0, false, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screenSaver->current = ScreenSaverSettings{gnome, {}, c.delay, c.lock};
    QStringList kept{"stale"};

    const std::optional<Error> reason = adapter.loadScreensaverObject({{"path", ""},
                                                                       {"module_name", gnome},
                                                                       {"idle_delay", c.recordedDelay},
                                                                       {"lock_enabled", c.recordedLock}},
                                                                      {}, &kept);

    EXPECT_TRUE(Succeeded(reason));
    EXPECT_EQ(screenSaver->current, (ScreenSaverSettings{gnome, {}, c.delayAfter, c.lockAfter}));
    EXPECT_EQ(kept, c.kept);
  }
}

TEST_F(DesktopTest, WithoutAScreenToSetTheWallpaperOnTheImportFails) {
  const QString picture = home.writeFile("Pictures/Trip/beach.jpg", "jpeg bytes");
  const QString archive = packPicture(picture);
  desktop->screenList.clear();
  const Error noScreen =
      KCExtensions::errorWithKCErrorCode(KCErrorInternal, QString::fromUtf8(kNoDesktopPictureText));
  EXPECT_EQ(adapter.loadWallpaperObject({{"path", picture}}, archive), noScreen);
  ASSERT_TRUE(QDir(home.path("Pictures/Trip")).removeRecursively());
  EXPECT_EQ(adapter.loadWallpaperObject({{"path", picture}}, archive), noScreen);
  EXPECT_FALSE(QFileInfo::exists(KCDesktop::restoredPicturesPath()));
}

TEST_F(DesktopTest, WallpaperIsTheMainScreensPicture) {
  EXPECT_EQ(adapter.wallpaperObject(), (QVariantMap{{"path", home.path("Pictures/sea.jpg")},
                                                    {"options", QVariantMap{{"picture-options", "zoom"}}}}));
  desktop->screenList[0].options.clear();
  EXPECT_EQ(adapter.wallpaperObject(), (QVariantMap{{"path", home.path("Pictures/sea.jpg")}}));
  desktop->screenList[0].picture.reset();
  EXPECT_EQ(adapter.wallpaperObject(), QVariantMap()) << "a plain colour: no picture";
  desktop->screenList.clear();
  EXPECT_THROW(adapter.wallpaperObject(), KCException);
}

TEST_F(DesktopTest, ThePictureIsSetOnEveryScreenWithTheMainScreensOptions) {
  const QString picture = home.writeFile("Pictures/beach.jpg", pictureBytes("JPEG"));
  const QString archive = packPicture(picture);
  const QString restored = QDir(KCDesktop::restoredPicturesPath()).filePath("beach.jpg");
  ASSERT_TRUE(Succeeded(adapter.loadWallpaperObject({{"path", picture}}, archive)));
  ASSERT_EQ(desktop->calls.size(), 2);
  for (const auto& call : desktop->calls) {
    EXPECT_EQ(call.path, restored);
    EXPECT_EQ(call.options, (QVariantMap{{"picture-options", "zoom"}}));
  }
  EXPECT_EQ(desktop->calls[1].screen, "left");

  desktop->refusingScreens = {"main"};
  EXPECT_FALSE(Succeeded(adapter.loadWallpaperObject({{"path", picture}}, archive)));
  EXPECT_EQ(desktop->calls.size(), 4);
}

// The picture keeps the placement it had where the item was made; only options this desktop has,
// with a text value, are taken from the record.
TEST_F(DesktopTest, ThePictureKeepsItsRecordedPlacement) {
  const QString archive = packPicture(home.writeFile("Pictures/beach.jpg", pictureBytes("JPEG")));
  struct Case {
    const char* name;
    QVariant recorded;  // the record's "options"
    QVariantMap applied;
  };
  const Case cases[] = {
      {"none recorded", QVariant(), {{"picture-options", "zoom"}}},
      {"recorded", QVariantMap{{"picture-options", "scaled"}}, {{"picture-options", "scaled"}}},
      {"not a text", QVariantMap{{"picture-options", 3}}, {{"picture-options", "zoom"}}},
      {"another desktop's", QVariantMap{{"fill", "tile"}}, {{"picture-options", "zoom"}}},
      {"not a map", "scaled", {{"picture-options", "zoom"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop->calls.clear();
    QVariantMap record{{"path", "/Users/someone/beach.jpg"}};
    if (c.recorded.isValid()) record.insert("options", c.recorded);
    ASSERT_TRUE(Succeeded(adapter.loadWallpaperObject(record, archive)));
    ASSERT_EQ(desktop->calls.size(), 2);
    for (const auto& call : desktop->calls) EXPECT_EQ(call.options, c.applied) << call.screen.toStdString();
  }
}

TEST_F(DesktopTest, AMissingPictureIsUnpackedIntoOurOwnFolder) {
  const QByteArray bytes = pictureBytes("JPEG");
  const QString picture = home.writeFile("Pictures/Trip/beach.jpg", bytes);
  const QString archive = packPicture(picture);
  ASSERT_TRUE(QDir(home.path("Pictures/Trip")).removeRecursively());

  ASSERT_TRUE(Succeeded(adapter.loadWallpaperObject({{"path", picture}}, archive)));
  const QString restored = QDir(KCDesktop::restoredPicturesPath()).filePath("beach.jpg");
  EXPECT_TRUE(restored.startsWith(home.path("")));
  ASSERT_EQ(desktop->calls.size(), 2);
  EXPECT_EQ(desktop->calls[0].path, restored);
  EXPECT_EQ(fileBytes(restored), bytes);
  EXPECT_FALSE(QFileInfo::exists(home.path("Pictures/Trip")));
  EXPECT_EQ(QDir(KCDesktop::restoredPicturesPath())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"beach.jpg"})
      << "nothing of the unpacking is left beside it";
}

// The path an item records names a file of the device that made it; whatever lies at that path
// here is never the picture. Only the item's archive gives it, and only a picture by its contents.
TEST_F(DesktopTest, ThePictureNeverComesFromTheRecordedPath) {
  const QByteArray keyBytes = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n";
  const QString key = home.writeFile(".ssh/id_ed25519", keyBytes);
  const QByteArray picture = pictureBytes();
  struct Case {
    const char* name;
    QString recorded;
    QMap<QString, QByteArray> archive;  // entries; empty: no backup.zip
    int errorCode;                      // 0: the archive's picture is set
    QString errorText;
  };
  const QString notAPicture = QString::fromUtf8(PictureFile::kNotAPictureText);
  const QString notFound = QString::fromUtf8(kKCErrorList[KCErrorFileNotFound]);
  const Case cases[] = {
      {"a local file, no archive", key, {}, KCErrorFileNotFound, notFound},
      {"a local file, the archive holds another name",
       key,
       {{"beach.png", picture}},
       KCErrorFileNotFound,
       notFound},
      {"the archive's entry of that name is no picture",
       key,
       {{"id_ed25519", keyBytes}},
       KCErrorFormat,
       notAPicture},
      {"a picture's name is no evidence",
       "/Users/someone/beach.png",
       {{"beach.png", "plain text"}},
       KCErrorFormat,
       notAPicture},
      {"an empty entry", "/Users/someone/beach.png", {{"beach.png", ""}}, KCErrorFormat, notAPicture},
      {"the archive's picture of that name", key, {{"id_ed25519", picture}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop->calls.clear();
    QDir(KCDesktop::restoredPicturesPath()).removeRecursively();
    QDir(home.path("item")).removeRecursively();
    testing::writeDesktopItem(home.path("item"), {}, c.archive);

    const std::optional<Error> reason =
        adapter.loadWallpaperObject({{"path", c.recorded}}, home.path("item/backup.zip"));

    EXPECT_EQ(reason ? reason->code : 0, c.errorCode);
    EXPECT_EQ(reason ? reason->description : QString(), c.errorText);
    for (const auto& call : desktop->calls) {
      EXPECT_NE(call.path, key);
      EXPECT_EQ(fileBytes(call.path), picture);
    }
    EXPECT_EQ(desktop->calls.size(), c.errorCode ? 0 : 2);
    const QStringList left = QDir(KCDesktop::restoredPicturesPath())
                                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, c.errorCode ? QStringList() : QStringList{"id_ed25519"});
  }
  EXPECT_EQ(fileBytes(key), keyBytes);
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
  const QString picture = home.writeFile("Pictures/sea.jpg", pictureBytes("JPEG"));
  const QString archive = home.path("item/backup.zip");
  testing::writeDesktopItem(home.path("item"), {}, {{"sea.jpg", fileBytes(picture)}});
  ASSERT_TRUE(Succeeded(source.loadWallpaperObject(
      {{"path", picture}, {"options", QVariantMap{{"picture-options", "scaled"}}}}, archive)));
  ASSERT_TRUE(Succeeded(source.loadScreensaverObject({{"path", ""},
                                                      {"module_name", "org.gnome.desktop.screensaver"},
                                                      {"idle_delay", 600},
                                                      {"lock_enabled", false}},
                                                     archive)));

  const QVariantMap wallpaper = source.wallpaperObject();
  const QVariantMap screensaver = source.screensaverObject();
  EXPECT_EQ(wallpaper, (QVariantMap{{"path", QDir(KCDesktop::restoredPicturesPath()).filePath("sea.jpg")},
                                    {"options", QVariantMap{{"picture-options", "scaled"}}}}));
  EXPECT_EQ(screensaver.value("idle_delay"), 600u);

  KCDesktop target = adapterOn(schemas);
  ASSERT_TRUE(Succeeded(target.loadWallpaperObject(wallpaper, archive)));
  ASSERT_TRUE(Succeeded(target.loadScreensaverObject(screensaver, archive)));
  EXPECT_EQ(target.wallpaperObject(), wallpaper);
  EXPECT_EQ(target.screensaverObject(), screensaver);
}

TEST_F(GnomeDesktopAdapterTest, WithoutGnomesSchemasTheScreenSaverIsEmptyAndThePictureFails) {
  testing::GnomeTestSchemas schemas{{testing::kUnrelatedSchema}};
  if (!schemas.missing().isEmpty()) KC_MISSING_SYSTEM_SERVICE(schemas.missing().toStdString());
  KCDesktop adapter = adapterOn(schemas);
  EXPECT_EQ(adapter.screensaverObject(), QVariantMap());
  EXPECT_THROW(adapter.wallpaperObject(), KCException);
  const QString picture = home.writeFile("Pictures/sea.jpg", pictureBytes("JPEG"));
  const std::optional<Error> refusal = adapter.loadWallpaperObject({{"path", picture}}, {});
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->description, QString::fromUtf8(kNoDesktopPictureText));
  EXPECT_TRUE(Succeeded(
      adapter.loadScreensaverObject({{"path", ""}, {"module_name", "org.gnome.desktop.screensaver"}}, {})));
}

}  // namespace
}  // namespace kc
