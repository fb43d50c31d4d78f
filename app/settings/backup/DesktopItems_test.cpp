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
#include "zip/ZipArchive.h"

namespace kc {
namespace {

using testing::fileBytes;
using testing::pictureBytes;
using testing::Succeeded;

constexpr const char* kDesktopItem = "20260301091500_m_1100__";
const QByteArray kKeyBytes = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU=\n";

// The outcome of applying one item: its result text ("" when it succeeded) and the picture then set.
struct Applied {
  QString failure;
  QString picture;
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
    return {failure ? context.errorString() : QString(), picture()};
  }

  // The item restored by a restore run of its backup run.
  Applied restoreItem() {
    struct : KCRestoreControllerDelegate {
      void didEndRestoreController(KCRestoreController*, const KCResultRows& info) override { rows = info; }
      KCResultRows rows;
    } recorder;
    const auto controller =
        std::make_shared<KCRestoreController>(testing::manualTestRun(home_.path("Settings")));
    controller->setDelegate(&recorder);
    controller->setActivateApplication([] {});
    controller->setRouteJSONObject(KCRouteFile::Route{{"desktop", {kDesktopItem}}});
    controller->start();
    Dispatch::waitForGlobalQueue();
    EXPECT_EQ(recorder.rows.size(), 1);
    if (recorder.rows.isEmpty()) return {};
    const KCResultRow& row = recorder.rows[0];
    EXPECT_EQ(row.name, KCManager::stringForSettingType(KCSettingTypeDesktop));
    const QString succeeded = KCManager::stringForResultType(KCResultTypeSuccess);
    const QString failed = KCManager::stringForResultType(KCResultTypeFailure);
    if (row.result == succeeded) return {QString(), picture()};
    EXPECT_TRUE(row.result.startsWith(failed)) << row.result.toStdString();
    return {row.result.mid(failed.size()), picture()};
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

// Whatever the desktop setting names (an older version may have set any file), the backup packs a
// picture or fails the item, saying why; a picture is known by its contents, not by its name.
TEST_F(DesktopItemsTest, TheBackupRefusesAPictureThatIsNoPicture) {
  const QString refused = QString::fromUtf8("（壁紙かスクリーンセーバー取得）") +
                          QString::fromUtf8(PictureFile::kNotAPictureText);
  const QByteArray photo = pictureBytes("JPEG", Qt::magenta);
  struct Case {
    const char* name;
    QString picture;
    QMap<QString, QByteArray> packed;  // empty: the export fails
  };
  const Case cases[] = {
      {"a key", key_, {}},
      {"text named as a picture", home_.writeFile("Pictures/notes.png", "shopping list"), {}},
      {"an empty file", home_.writeFile("Pictures/empty.jpg", ""), {}},
      {"a folder", home_.makeDir("Pictures/Album"), {}},
      {"a picture named as text", home_.writeFile("Pictures/photo.txt", photo), {{"photo.txt", photo}}},
      {"a picture", mine_, {{"mine.jpg", mineBytes_}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Error> error;
    ASSERT_TRUE(desktop_->setDesktopImage(c.picture, "main", {}, error));
    QDir(home_.path("Backup")).removeRecursively();
    const auto exporter = KCExporterFactory::exporterForSettingType(KCSettingTypeDesktop);
    exporter->setRun(testing::manualTestRun(home_.path("Backup")));

    const std::optional<Error> failure = exporter->exportItem();

    if (c.packed.isEmpty()) {
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->code, KCErrorFormat);
      EXPECT_EQ(exporter->context().resultType(), KCResultTypeFailure);
      EXPECT_EQ(exporter->context().errorString(), refused);
      EXPECT_FALSE(QFileInfo::exists(home_.path("Backup"))) << "nothing of the item is written";
    } else {
      ASSERT_TRUE(Succeeded(failure));
      EXPECT_EQ(entriesOf(exporter->basePath() + "/backup.zip"), c.packed);
    }
  }
}

}  // namespace
}  // namespace kc
