// Desktop items across a whole round: an item imported (as the import window does) or restored (by
// a restore run), then this computer's next backup of its desktop, on GNOME's own settings (real
// schemas, in memory). Whatever path an item names, the picture set is one the item's archive
// held, and a backup packs nothing but a picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <functional>

#include "Bundle.h"
#include "Dispatch.h"
#include "GnomeDesktopPicture.h"
#include "GnomeScreenSaver.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "adapters/KCDesktop.h"
#include "adapters/PictureFile.h"
#include "adapters/RunningApplications.h"
#include "backup/KCDesktopExporter.h"
#include "backup/KCDesktopImporter.h"
#include "backup/KCExporterFactory.h"
#include "backup/KCImporterFactory.h"
#include "backup/KCRestoreController.h"
#include "backup/KCRouteFile.h"
#include "backup/testsupport/TestRuns.h"
#include "core/KCError.h"
#include "core/KCManager.h"
#include "testsupport/FakeRunningApplications.h"
#include "testsupport/GnomeTestSchemas.h"
#include "testsupport/MissingSystemService.h"
#include "testsupport/SettingsTestHome.h"
#include "testsupport/SucceededAssertion.h"
#include "testsupport/TestPictures.h"
#include "testsupport/WrittenBytes.h"
#include "zip/ZipArchive.h"

namespace kc {
namespace {

using testing::fileBytes;
using testing::pictureBytes;
using testing::Succeeded;

constexpr const char* kDesktopItem = "20260301091500_m_1100__";
const QByteArray kKeyBytes = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU=\n";

// The outcome of applying one item: its result text after "failed" ("" when it succeeded), the
// picture then set, and the text after "succeeded" (what the item kept as it was).
struct Applied {
  QString failure;
  QString picture;
  QString note;
};

class DesktopItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!schemas_.missing().isEmpty()) KC_MISSING_SYSTEM_SERVICE(schemas_.missing().toStdString());
    const std::shared_ptr<GnomeSettings> settings = schemas_.settings();
    desktop_ = std::make_shared<GnomeDesktopPicture>(settings);
    DesktopPicture::setShared(desktop_);
    ScreenSaver::setShared(std::make_shared<GnomeScreenSaver>(settings));
    RunningApplications::setShared(std::make_shared<testing::FakeRunningApplications>());
    std::optional<Error> error;
    ASSERT_TRUE(desktop_->setDesktopImage(mine_, "main", {}, error));
    // A screen saver picture that is no picture is never packed: the backups hold the wallpaper alone.
    ASSERT_TRUE(setScreenSaverPicture(home_.writeFile("Pictures/notes.txt", "not a picture")));
  }
  void TearDown() override {
    DesktopPicture::setShared(nullptr);
    ScreenSaver::setShared(nullptr);
    RunningApplications::setShared(nullptr);
  }

  QString picture() { return desktop_->desktopImagePath("main").value_or(QString()); }
  QString screenSaverPicture() {
    const std::optional<ScreenSaverSettings> settings = ScreenSaver::shared()->settings();
    return settings ? settings->picturePath : QString();
  }
  bool setScreenSaverPicture(const QString& path) {
    std::optional<Error> error;
    return ScreenSaver::shared()->setSettings({GnomeScreenSaver::kModule, path, 300, true}, error);
  }
  QString itemFolder() const {
    return home_.path(QStringLiteral("Settings/DEV1/import/desktop/") + kDesktopItem);
  }

  // The item imported from its folder, as the import window does.
  Applied importItem() { return importItem(itemFolder()); }
  Applied importItem(const QString& folder) {
    const auto importer = KCImporterFactory::importerForSettingType(KCSettingTypeDesktop);
    importer->setBasePath(folder);
    const std::optional<Error> failure = importer->import();
    const KCContext& context = importer->context();
    EXPECT_EQ(context.resultType(), failure ? KCResultTypeFailure : KCResultTypeSuccess);
    if (failure) return {context.errorString(), picture(), {}};
    return {QString(), picture(), context.errorString()};
  }

  // The item restored by a restore run of its backup run (by default the item of the test's
  // settings folder).
  Applied restoreItem() { return restoreItem(home_.path("Settings"), kDesktopItem); }
  Applied restoreItem(const QString& settingsFolder, const QString& itemName) {
    struct : KCRestoreControllerDelegate {
      void didEndRestoreController(KCRestoreController*, const KCResultRows& info) override { rows = info; }
      KCResultRows rows;
    } recorder;
    const auto controller = std::make_shared<KCRestoreController>(testing::manualTestRun(settingsFolder));
    controller->setDelegate(&recorder);
    controller->setActivateApplication([] {});
    controller->setRouteJSONObject(KCRouteFile::Route{{"desktop", {itemName}}});
    controller->start();
    Dispatch::waitForGlobalQueue();
    EXPECT_EQ(recorder.rows.size(), 1);
    if (recorder.rows.isEmpty()) return {};
    const KCResultRow& row = recorder.rows[0];
    EXPECT_EQ(row.name, KCManager::stringForSettingType(KCSettingTypeDesktop));
    const QString succeeded = KCManager::stringForResultType(KCResultTypeSuccess);
    const QString failed = KCManager::stringForResultType(KCResultTypeFailure);
    if (row.result.startsWith(succeeded)) return {QString(), picture(), row.result.mid(succeeded.size())};
    EXPECT_TRUE(row.result.startsWith(failed)) << row.result.toStdString();
    return {row.result.mid(failed.size()), picture(), {}};
  }

  // This computer's next backup of its desktop: the entries of its backup.zip by name, with their
  // bytes; the export's error when it failed.
  Result<QMap<QString, QByteArray>> backupDesktop() {
    QDir(home_.path("Backup")).removeRecursively();
    const auto exporter = KCExporterFactory::exporterForSettingType(KCSettingTypeDesktop);
    exporter->setRun(testing::manualTestRun(home_.path("Backup")));
    if (const std::optional<Error> failure = exporter->exportItem()) return *failure;
    return entriesOf(exporter->basePath() + "/backup.zip");
  }
  QMap<QString, QByteArray> entriesOf(const QString& archive) {
    QMap<QString, QByteArray> entries;
    const QString unpacked = home_.makeDir("unpacked-backup");
    QDir(unpacked).removeRecursively();
    ZipArchive zip;
    EXPECT_TRUE(zip.UnzipOpenFile(archive));
    EXPECT_TRUE(zip.UnzipFileTo(unpacked, true, [&](const QString& name, bool*) {
      entries.insert(name, fileBytes(QDir(unpacked).filePath(name)));
    }));
    return entries;
  }

  testing::ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_BUNDLE_DIR};
  testing::SettingsTestHome home_;
  testing::GnomeTestSchemas schemas_{testing::kGnomeDesktopSchemas};
  std::shared_ptr<GnomeDesktopPicture> desktop_;
  const QByteArray mineBytes_ = pictureBytes("JPEG", Qt::darkGreen);
  const QString mine_ = home_.writeFile("Pictures/mine.jpg", mineBytes_);
  const QString key_ = home_.writeFile(".ssh/id_ed25519", kKeyBytes);
};

// An item, imported or restored, names this computer's key as its picture. Only a picture that the
// item's own archive holds is ever set, and the next backup packs the picture that is set.
TEST_F(DesktopItemsTest, TheKeyAnItemNamesNeverBecomesThePictureNorLeavesInTheNextBackup) {
  const QByteArray beach = pictureBytes("PNG", Qt::yellow);
  const QString restored = QDir(KCDesktop::restoredPicturesPath()).filePath("id_ed25519");
  const QString notAPicture = QString::fromUtf8(PictureFile::kNotAPictureText);
  struct Case {
    const char* name;
    QMap<QString, QByteArray> archive;  // empty: the item has no backup.zip
    QString reason;                     // after the item's error text; empty: the item succeeds
  };
  const Case cases[] = {
      {"no archive", {}, QString::fromUtf8(kKCErrorList[KCErrorFileNotFound])},
      {"the archive holds another picture",
       {{"beach.png", beach}},
       QString::fromUtf8(kKCErrorList[KCErrorFileNotFound])},
      {"the archive holds the key's bytes", {{"id_ed25519", kKeyBytes}}, notAPicture},
      {"the archive holds a picture of that name", {{"id_ed25519", beach}}, {}},
  };
  const std::pair<const char*, std::function<Applied()>> ways[] = {
      {"import", [this] { return importItem(); }}, {"restore", [this] { return restoreItem(); }}};
  for (const auto& [way, apply] : ways) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way) + ", " + c.name);
      std::optional<Error> error;
      ASSERT_TRUE(desktop_->setDesktopImage(mine_, "main", {}, error));
      QDir(itemFolder()).removeRecursively();
      testing::writeDesktopItem(itemFolder(), {{"wallpaper", QVariantMap{{"path", key_}}}}, c.archive);

      const Applied applied = apply();

      EXPECT_EQ(applied.failure,
                c.reason.isEmpty() ? QString() : QString::fromUtf8("（インポート）") + c.reason);
      EXPECT_EQ(applied.picture, c.reason.isEmpty() ? restored : mine_);
      const Result<QMap<QString, QByteArray>> backup = backupDesktop();
      ASSERT_TRUE(backup) << backup.error()->description.toStdString();
      EXPECT_EQ(*backup, (c.reason.isEmpty() ? QMap<QString, QByteArray>{{"id_ed25519", beach}}
                                             : QMap<QString, QByteArray>{{"mine.jpg", mineBytes_}}));
    }
  }
  EXPECT_EQ(fileBytes(key_), kKeyBytes);
}

// A sound item, imported or restored: its picture comes out of its archive into our own picture
// folder and is set, and the next backup packs it again under its name.
TEST_F(DesktopItemsTest, AnItemsPictureIsUnpackedIntoOurFolderAndSet) {
  const QByteArray lake = pictureBytes("JPEG", Qt::blue);
  const QString restored = QDir(KCDesktop::restoredPicturesPath()).filePath("lakeside.jpg");
  const std::pair<const char*, std::function<Applied()>> ways[] = {
      {"import", [this] { return importItem(); }}, {"restore", [this] { return restoreItem(); }}};
  for (const auto& [way, apply] : ways) {
    SCOPED_TRACE(way);
    std::optional<Error> error;
    ASSERT_TRUE(desktop_->setDesktopImage(mine_, "main", {}, error));
    QDir(itemFolder()).removeRecursively();
    testing::writeDesktopItem(
        itemFolder(), {{"wallpaper", QVariantMap{{"path", "C:/Users/kestrum/Pictures/lakeside.jpg"}}}},
        {{"lakeside.jpg", lake}});

    const Applied applied = apply();

    EXPECT_EQ(applied.failure, QString());
    EXPECT_EQ(applied.picture, restored);
    EXPECT_EQ(fileBytes(restored), lake);
    const Result<QMap<QString, QByteArray>> backup = backupDesktop();
    ASSERT_TRUE(backup) << backup.error()->description.toStdString();
    EXPECT_EQ(*backup, (QMap<QString, QByteArray>{{"lakeside.jpg", lake}}));
  }
}

// The screen saver's own picture (another file than the wallpaper) goes into the item's archive
// beside the wallpaper, and an import sets it from there, the placement of the wallpaper kept too.
TEST_F(DesktopItemsTest, TheScreenSaversPictureAndThePlacementTravelInTheItem) {
  const QByteArray lockBytes = pictureBytes("PNG", Qt::darkRed);
  ASSERT_TRUE(setScreenSaverPicture(home_.writeFile("Pictures/lock.png", lockBytes)));
  std::optional<Error> error;
  ASSERT_TRUE(desktop_->setDesktopImage(mine_, "main", {{"picture-options", "scaled"}}, error));

  const Result<QMap<QString, QByteArray>> backup = backupDesktop();
  ASSERT_TRUE(backup) << backup.error()->description.toStdString();
  EXPECT_EQ(*backup,
            (QMap<QString, QByteArray>{{"mine.jpg", mineBytes_}, {"screensaver/lock.png", lockBytes}}));

  ASSERT_TRUE(setScreenSaverPicture(mine_));
  ASSERT_TRUE(desktop_->setDesktopImage(key_, "main", {{"picture-options", "zoom"}}, error));
  const Applied applied =
      importItem(home_.path(QStringLiteral("Backup/DEV1/import/desktop/") + kDesktopItem));

  const QDir pictures(KCDesktop::restoredPicturesPath());
  EXPECT_EQ(applied.failure, QString());
  EXPECT_EQ(applied.picture, pictures.filePath("mine.jpg"));
  EXPECT_EQ(desktop_->desktopImageOptions("main"), (QVariantMap{{"picture-options", "scaled"}}));
  EXPECT_EQ(screenSaverPicture(), pictures.filePath("screensaver/lock.png"));
  EXPECT_EQ(fileBytes(screenSaverPicture()), lockBytes);
}

// Whatever the desktop setting names, the backup packs a picture, known by its contents and not by
// its name, or packs nothing; a wallpaper that cannot be carried never fails the item: the records
// are backed up without it and the item's text says why.
TEST_F(DesktopItemsTest, AWallpaperThatCannotBeCarriedIsLeftOutOfASucceededBackup) {
  const QString notAPicture = QString::fromUtf8(PictureFile::kNotAPictureText);
  const QString gone = QString::fromUtf8(kKCDesktopMissingPictureText);
  const QByteArray photo = pictureBytes("JPEG", Qt::magenta);
  const QByteArray webp = testing::webpPictureBytes();
  struct Case {
    const char* name;
    QString picture;
    QMap<QString, QByteArray> packed;  // empty: the picture is left out
    QString leftOutBecause;
  };
  const Case cases[] = {
      {"a key", key_, {}, notAPicture},
      {"text named as a picture", home_.writeFile("Pictures/notes.png", "shopping list"), {}, notAPicture},
      {"an empty file", home_.writeFile("Pictures/empty.jpg", ""), {}, notAPicture},
      {"a folder", home_.makeDir("Pictures/Album"), {}, notAPicture},
      {"a slideshow's XML",
       home_.writeFile("Pictures/adwaita-timed.xml", testing::slideshowXmlBytes()),
       {},
       notAPicture},
      {"a file that is gone", home_.path("backgrounds/gnome/adwaita-l.webp"), {}, gone},
      {"a picture named as text", home_.writeFile("Pictures/photo.txt", photo), {{"photo.txt", photo}}, {}},
      {"a picture", mine_, {{"mine.jpg", mineBytes_}}, {}},
      {"a WebP picture", home_.writeFile("Pictures/adwaita-l.webp", webp), {{"adwaita-l.webp", webp}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Error> error;
    ASSERT_TRUE(desktop_->setDesktopImage(c.picture, "main", {}, error));
    QDir(home_.path("Backup")).removeRecursively();
    const auto exporter = KCExporterFactory::exporterForSettingType(KCSettingTypeDesktop);
    exporter->setRun(testing::manualTestRun(home_.path("Backup")));

    ASSERT_TRUE(Succeeded(exporter->exportItem()));

    EXPECT_EQ(exporter->context().resultType(), KCResultTypeSuccess);
    const Result<QVariant> json =
        KCManager::JSONObjectWithData(fileBytes(exporter->basePath() + "/export.json"));
    ASSERT_TRUE(json);
    const QVariantMap desktop = json->toMap().value("desktop").toMap();
    const QVariantMap wallpaper = desktop.value("wallpaper").toMap();
    EXPECT_EQ(wallpaper.value("path"), c.picture);
    EXPECT_EQ(desktop.value("screensaver").toMap().value("idle_delay"), 300);
    if (c.packed.isEmpty()) {
      EXPECT_EQ(exporter->context().errorString(),
                QString::fromUtf8(kKCDesktopPictureLeftOutText).arg(c.leftOutBecause));
      EXPECT_EQ(wallpaper.value(kKCDesktopPictureLeftOutKey), true);
      EXPECT_FALSE(QFileInfo::exists(exporter->basePath() + "/backup.zip"));
    } else {
      EXPECT_EQ(exporter->context().errorString(), QString());
      EXPECT_FALSE(wallpaper.contains(kKCDesktopPictureLeftOutKey));
      EXPECT_EQ(entriesOf(exporter->basePath() + "/backup.zip"), c.packed);
    }
  }
}

// A home whose wallpaper is Debian's default WebP picture, a slideshow's XML or a file that is
// gone: its backup succeeds, and a restore of that backup puts the screen saver settings back; the
// WebP picture comes back too, the others leave this computer's picture as it is, saying so.
TEST_F(DesktopItemsTest, ABackupWithoutItsPictureRestoresTheScreenSaver) {
  const QByteArray webp = testing::webpPictureBytes();
  const QString notInItem =
      QString::fromUtf8("（") + QString::fromUtf8(kKCDesktopPictureNotInItemText) + "）";
  struct Case {
    const char* name;
    QString wallpaper;
    bool pictureRestored;
  };
  const Case cases[] = {
      {"WebP", home_.writeFile("backgrounds/gnome/adwaita-l.webp", webp), true},
      {"slideshow XML", home_.writeFile("backgrounds/gnome/adwaita-timed.xml", testing::slideshowXmlBytes()),
       false},
      {"gone", home_.path("backgrounds/gnome/adwaita-d.webp"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Error> error;
    ASSERT_TRUE(desktop_->setDesktopImage(c.wallpaper, "main", {}, error));
    ASSERT_TRUE(ScreenSaver::shared()->setSettings({GnomeScreenSaver::kModule, {}, 600, true}, error));
    QDir(home_.path("Backup")).removeRecursively();
    const auto exporter = KCExporterFactory::exporterForSettingType(KCSettingTypeDesktop);
    exporter->setRun(testing::manualTestRun(home_.path("Backup")));
    ASSERT_TRUE(Succeeded(exporter->exportItem()));
    ASSERT_TRUE(ScreenSaver::shared()->setSettings({GnomeScreenSaver::kModule, {}, 60, true}, error));
    ASSERT_TRUE(desktop_->setDesktopImage(mine_, "main", {}, error));

    const Applied applied = restoreItem(home_.path("Backup"), QFileInfo(exporter->basePath()).fileName());

    EXPECT_EQ(applied.failure, QString());
    if (c.pictureRestored) {
      EXPECT_EQ(applied.note, QString());
      EXPECT_EQ(fileBytes(applied.picture), webp);
      EXPECT_EQ(applied.picture, QDir(KCDesktop::restoredPicturesPath()).filePath("adwaita-l.webp"));
    } else {
      EXPECT_EQ(applied.note, notInItem);
      EXPECT_EQ(applied.picture, mine_);
    }
    const std::optional<ScreenSaverSettings> restored = ScreenSaver::shared()->settings();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->idleDelay, 600u);
    EXPECT_TRUE(restored->lockEnabled);
  }
}

// The picture is taken out of the item's archive alone: a large entry beside it is neither
// unpacked nor written anywhere, and a picture entry over the size limit is refused unread.
TEST_F(DesktopItemsTest, OnlyThePictureIsUnpackedFromTheArchive) {
  const QByteArray lake = pictureBytes("JPEG", Qt::blue);
  const QString restored = QDir(KCDesktop::restoredPicturesPath()).filePath("lakeside.jpg");
  constexpr qint64 kLarge = qint64(96) << 20;
  struct Case {
    const char* name;
    QString largeEntry;  // the entry of kLarge bytes (a picture's header, then zeros)
    QString failure;     // "" when the picture is set
  };
  const Case cases[] = {
      {"a large entry beside the picture", "extra/large.bin", {}},
      {"the picture itself too large", "lakeside.jpg",
       QString::fromUtf8("（インポート）") + QString::fromUtf8(PictureFile::kTooLargeText)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Error> error;
    ASSERT_TRUE(desktop_->setDesktopImage(mine_, "main", {}, error));
    QDir(itemFolder()).removeRecursively();
    QDir(KCDesktop::restoredPicturesPath()).removeRecursively();
    const QMap<QString, QByteArray> small = c.largeEntry == "lakeside.jpg"
                                                ? QMap<QString, QByteArray>{}
                                                : QMap<QString, QByteArray>{{"lakeside.jpg", lake}};
    testing::writeDesktopItem(
        itemFolder(), {{"wallpaper", QVariantMap{{"path", "/home/someone/Pictures/lakeside.jpg"}}}}, {});
    testing::writeArchive(itemFolder() + "/backup.zip", small, c.largeEntry, lake, kLarge);
    const std::optional<qint64> writtenBefore = testing::bytesWrittenByThisProcess();
    ASSERT_TRUE(writtenBefore);

    const Applied applied = restoreItem();

    const qint64 written = testing::bytesWrittenByThisProcess().value_or(0) - *writtenBefore;
    EXPECT_LT(written, 4 << 20) << "bytes written while restoring";
    EXPECT_EQ(applied.failure, c.failure);
    EXPECT_EQ(applied.picture, c.failure.isEmpty() ? restored : mine_);
    const QStringList left = QDir(KCDesktop::restoredPicturesPath())
                                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, c.failure.isEmpty() ? QStringList{"lakeside.jpg"} : QStringList());
  }
}

// Another device's item that would turn this computer's screen lock off, imported or restored:
// the lock stays on with its idle delay, the rest is applied, and the item says what it kept.
TEST_F(DesktopItemsTest, AnItemNeverTurnsTheScreenLockOff) {
  const QString kept = QString::fromUtf8("（") + QString::fromUtf8(kKeptIdleDelayText) +
                       QString::fromUtf8(kKeptLockText) + QString::fromUtf8("）");
  const QByteArray lake = pictureBytes("JPEG", Qt::blue);
  const std::pair<const char*, std::function<Applied()>> ways[] = {
      {"import", [this] { return importItem(); }}, {"restore", [this] { return restoreItem(); }}};
  for (const auto& [way, apply] : ways) {
    SCOPED_TRACE(way);
    std::optional<Error> error;
    ASSERT_TRUE(ScreenSaver::shared()->setSettings({GnomeScreenSaver::kModule, {}, 300, true}, error));
    QDir(itemFolder()).removeRecursively();
    testing::writeDesktopItem(itemFolder(),
                              {{"wallpaper", QVariantMap{{"path", "/home/someone/lakeside.jpg"}}},
                               {"screensaver", QVariantMap{{"path", ""},
                                                           {"module_name", GnomeScreenSaver::kModule},
                                                           {"idle_delay", 0},
                                                           {"lock_enabled", false}}}},
                              {{"lakeside.jpg", lake}});

    const Applied applied = apply();

    EXPECT_EQ(applied.failure, QString());
    EXPECT_EQ(applied.note, kept);
    EXPECT_EQ(fileBytes(applied.picture), lake);
    EXPECT_EQ(ScreenSaver::shared()->settings(),
              (ScreenSaverSettings{GnomeScreenSaver::kModule, screenSaverPicture(), 300, true}));
  }
}

}  // namespace
}  // namespace kc
