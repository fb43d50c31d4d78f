// Backup runs of the controller on a test home: the items the archivers make per installed
// application, the route file, the progress steps, the first-error rule and the stop.
#include "backup/KCBackupController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Bundle.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "core/KCError.h"
#include "core/KCManager.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

// Records the callbacks as lines: "begin", "progress 1/2 type 2", "error 6", "end 3".
class RecordingDelegate : public KCBackupControllerDelegate {
 public:
  void didBeginBackupController(KCBackupController*) override { lines << "begin"; }
  void didEndBackupController(KCBackupController*, const KCResultRows& info) override {
    lines << QString("end %1").arg(info.size());
    rows = info;
  }
  void backupController(KCBackupController* controller, float percent, qint64 current, qint64 total,
                        int processType) override {
    // The percentage is formatted with Qt's default of six significant digits, so a third of the
    // way reads "33.3333%". The last percent sign has no digit after it and stays as text.
    lines << QString("progress %1/%2 type %3 %4%").arg(current).arg(total).arg(processType).arg(percent);
    // Called inside the progress callback on the running thread, which lets a test act while a
    // worker is at work.
    if (onProgress) onProgress(controller);
  }
  void backupController(KCBackupController*, const Error& error) override {
    lines << QString("error %1").arg(error.code);
  }
  void setResultSet(const KCResultRows& replaced) override { rows = replaced; }

  QStringList lines;
  KCResultRows rows;
  std::function<void(KCBackupController*)> onProgress;
};

class KCBackupControllerTest : public ::testing::Test {
 protected:
  // This body runs after the members are built, so the bundle's environment variable is already
  // set when the main bundle is reset.
  KCBackupControllerTest() {
    Bundle::resetMainBundle();
    controller_.setDelegate(&delegate_);
  }

  // The applications count as installed through their data alone: one file in each data folder is
  // enough for the two items the tests expect.
  void installSafariAndChrome() {
    home_.writeFile("Library/Safari/History.db", "history");
    home_.writeFile(QDir(home_.roots().chrome).filePath("Default/Preferences"), "{}");
  }
  // Replaces both lists the constructor took from KCManager, so a test runs exactly the types it
  // names. The result of start() is dropped, as the tests read errors from the delegate's lines.
  void run(const QList<int>& exportTypes, const QList<int>& backupTypes) {
    controller_.setExportSettingTypes(exportTypes);
    controller_.setBackupSettingTypes(backupTypes);
    controller_.start();
  }
  QString runFolder() const { return run_->restorePath(); }
  // route.json of the run as compact JSON.
  QString routeText() const {
    QFile file(runFolder() + "/route.json");
    // The word "missing" keeps a route that was never written apart from an empty one, which reads
    // "{}".
    if (!file.open(QIODevice::ReadOnly)) return "missing";
    // Parsing and printing again removes the file's own layout, and QJsonObject sorts its members
    // by key, so expected texts must list them in that order. The order inside the arrays is the
    // file's.
    return QString::fromUtf8(QJsonDocument::fromJson(file.readAll()).toJson(QJsonDocument::Compact));
  }
  // Rebuilds an item folder's name from the run folder's, since both carry the same time stamp.
  // For "Safari" and "not found" it is the run folder's name followed by "_0011_Safari_not found".
  QString item(const QString& app, const QString& version = "") const {
    return QFileInfo(runFolder()).fileName() + "_0011_" + app + "_" + version;
  }

  ~KCBackupControllerTest() override { Bundle::resetMainBundle(); }

  ::kc::testing::ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_BUNDLE_DIR};
  testing::SettingsTestHome home_;
  RecordingDelegate delegate_;
  // Needs home_ to be built first and is itself needed by controller_, so these members must keep
  // their order. Because delegate_ stands before controller_, it also outlives the controller that
  // points to it. With autoFlag set, the run folder's name is expected to end in "_a".
  const std::shared_ptr<KCRun> run_ = std::make_shared<KCRun>(
      KCRun::Settings{.autoFlag = true, .deviceID = "DEV1", .basePath = home_.path("Settings")});
  KCBackupController controller_{run_};
};

TEST_F(KCBackupControllerTest, EachInstalledBrowserGivesAnItemOneProgressStepAndARouteEntry) {
  installSafariAndChrome();
  run({}, {KCSettingTypeBrowser, KCSettingTypeMail});

  // Two browsers share one step, and mail has no installed application here, so its worker never
  // begins. The progress therefore ends at 1 of 2, or 50 percent, in a run that succeeded.
  EXPECT_EQ(delegate_.lines, QStringList({"begin", "progress 1/2 type 2 50%", "end 2"}));
  ASSERT_EQ(delegate_.rows.size(), 2);
  EXPECT_EQ(delegate_.rows[0].context.appName(), "Safari");
  EXPECT_EQ(delegate_.rows[1].context.appName(), "Chrome");
  for (const KCResultRow& row : delegate_.rows) {
    EXPECT_EQ(row.settingType, KCSettingTypeBrowser);
    EXPECT_EQ(row.name, KCManager::stringForSettingType(KCSettingTypeBrowser));
    EXPECT_EQ(row.result, KCManager::stringForResultType(KCResultTypeSuccess));
  }
  const QString safari = item("Safari", "not found");
  // The version is taken from the row's context, so the expected name follows what the run itself
  // found for Chrome.
  const QString chrome = item("Chrome", delegate_.rows[1].context.appVersion());
  EXPECT_TRUE(QFileInfo::exists(home_.path("Settings/DEV1/import/browser/" + safari + "/backup.zip")));
  EXPECT_TRUE(QFileInfo(runFolder()).fileName().endsWith("_a"));
  // A type that made nothing keeps its member.
  EXPECT_EQ(routeText(), QString(R"({"browser":["%1","%2"],"mail":[]})").arg(safari, chrome));
  QFile report(runFolder() + "/display.html");
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  EXPECT_TRUE(report.readAll().contains(safari.toUtf8()));
}

TEST_F(KCBackupControllerTest, AnExportTypeGivesAnItemPerInstalledBrowserInOneProgressStep) {
  installSafariAndChrome();
  run({KCSettingTypeBrowserBookmark}, {});

  // One type in total gives 1 of 1, or 100 percent, as soon as the first browser begins; the
  // second adds a row but no step.
  EXPECT_EQ(delegate_.lines, QStringList({"begin", "progress 1/1 type 0 100%", "end 2"}));
  ASSERT_EQ(delegate_.rows.size(), 2);
  for (const KCResultRow& row : delegate_.rows) {
    EXPECT_EQ(row.settingType, KCSettingTypeBrowserBookmark);
    EXPECT_EQ(row.result, KCManager::stringForResultType(KCResultTypeSuccess));
  }
  const QJsonObject route = QJsonDocument::fromJson(routeText().toUtf8()).object();
  const QJsonArray items = route.value("browser_bookmark").toArray();
  ASSERT_EQ(items.size(), 2);
  for (const QJsonValue& item : items) {
    EXPECT_TRUE(QFileInfo::exists(
        home_.path("Settings/DEV1/import/browser_bookmark/" + item.toString() + "/export.json")));
  }
  // The route keeps the order in which the browsers were worked through.
  EXPECT_TRUE(items[0].toString().contains("_Safari_"));
  EXPECT_TRUE(items[1].toString().contains("_Chrome_"));
}

// Archives, exported items, report pages and the route: the user's settings, for no other user,
// also where a folder was left open by an earlier version.
TEST_F(KCBackupControllerTest, EverythingARunWritesIsPrivateWhateverTheUmask) {
  installSafariAndChrome();
  ASSERT_TRUE(QDir().mkpath(home_.path("Settings/DEV1/import")));
  // Opens the existing device folder to other users before the run, so the test fails if the run
  // only sets the modes of folders it creates itself.
  ASSERT_TRUE(QFile::setPermissions(home_.path("Settings/DEV1"), QFile::ReadOwner | QFile::WriteOwner |
                                                                     QFile::ExeOwner | QFile::ReadOther |
                                                                     QFile::ExeOther));
  // Under this mask, files are normally created as 0644 and folders as 0755, so 0600 and 0700 must
  // come from the run's own steps. The mask belongs to the whole process and is put back right
  // after the run.
  const mode_t umaskBefore = umask(022);
  run({KCSettingTypeBrowserBookmark}, {KCSettingTypeBrowser});
  umask(umaskBefore);

  QStringList seen;
  QStringList wrong;
  QDirIterator it(home_.path("Settings"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  const auto check = [&](const QString& path) {
    struct stat status {};
    // lstat() looks at a link itself and not at its target. A failed assertion leaves just this
    // lambda, and the loop goes on to the next path.
    ASSERT_EQ(lstat(QFile::encodeName(path).constData(), &status), 0);
    const mode_t wanted = S_ISDIR(status.st_mode) ? 0700 : 0600;
    seen << QFileInfo(path).fileName();
    // The mask 07777 takes in the set-id and sticky bits too, so an entry with one of these is
    // listed as wrong. Modes are printed in octal.
    if ((status.st_mode & 07777) != wanted)
      wrong << QString("%1 %2").arg(path).arg(status.st_mode & 07777, 0, 8);
  };
  // The iterator yields what lies below the folder but not the folder itself, so the base folder
  // is checked separately.
  check(home_.path("Settings"));
  while (it.hasNext()) check(it.next());
  EXPECT_EQ(wrong, QStringList());
  // Guards against an empty pass: with no files written, the list of wrong modes would be empty as
  // well.
  for (const char* name : {"export.json", "display.html", "backup.zip", "route.json"})
    EXPECT_TRUE(seen.contains(name)) << name;
}

TEST_F(KCBackupControllerTest, NoTypesWriteAnEmptyRouteAndReportNoProgress) {
  // The total is 0, but no worker begins, so the division that works out the percentage is never
  // reached.
  run({}, {});
  EXPECT_EQ(delegate_.lines, QStringList({"begin", "end 0"}));
  EXPECT_EQ(routeText(), "{}");
}

TEST_F(KCBackupControllerTest, FailedItemsShowTheirErrorTextAndOnlyTheFirstErrorIsReported) {
  installSafariAndChrome();
  // No item folder can be made: a file stands where the type's folder belongs.
  home_.writeFile("Settings/DEV1/import/browser", "in the way");
  run({}, {KCSettingTypeBrowser});

  ASSERT_EQ(delegate_.rows.size(), 2);
  for (const KCResultRow& row : delegate_.rows)
    EXPECT_EQ(row.result, KCManager::stringForResultType(KCResultTypeFailure) + "（バックアップ） ");
  // Both browsers fail, yet the delegate hears of the first failure alone; the second shows in its
  // row.
  EXPECT_EQ(delegate_.lines.filter("error").size(), 1);

  // The run's first error has been used up, so this call adds no error line. The suffix replaces
  // the earlier text after the failure title instead of following it.
  controller_.setErrorHandling("（アップロード）", delegate_.rows);
  EXPECT_EQ(delegate_.lines.filter("error").size(), 1);
  ASSERT_EQ(delegate_.rows.size(), 2);
  for (const KCResultRow& row : delegate_.rows)
    EXPECT_EQ(row.result, KCManager::stringForResultType(KCResultTypeFailure) + "（アップロード）");
}

TEST_F(KCBackupControllerTest, AStopSkipsTheTypesNotBegunAndStillWritesTheRoute) {
  installSafariAndChrome();
  // This folder makes Mail count as installed, so the run gets as far as a mail worker.
  home_.makeDir("Library/Mail/V2/MailData");
  delegate_.onProgress = [](KCBackupController* controller) {
    // The stop comes from inside the mail worker's begin callback, after both browser items are
    // finished and while that worker is registered with the controller.
    if (controller->currentSettingType() == KCSettingTypeMail) controller->stop();
  };
  run({}, {KCSettingTypeBrowser, KCSettingTypeMail, KCSettingTypeiTunes});

  // The mail worker had begun, so it still gives the third row; iTunes had not, so it gives
  // neither a step nor a row.
  EXPECT_EQ(delegate_.lines, QStringList({"begin", "progress 1/3 type 2 33.3333%",
                                          "progress 2/3 type 2 66.6667%", "error 6", "end 3"}));
  ASSERT_EQ(delegate_.rows.size(), 3);
  EXPECT_EQ(delegate_.rows[2].context.appName(), "Mail");
  const QJsonObject route = QJsonDocument::fromJson(routeText().toUtf8()).object();
  EXPECT_EQ(route.value("browser").toArray().size(), 2);
  EXPECT_EQ(route.value("itunes").toArray().size(), 0);
  EXPECT_FALSE(controller_.running());
}

TEST_F(KCBackupControllerTest, ATypeWithoutFolderKeyFailsTheRunBeforeTheRouteIsWritten) {
  run({15}, {});
  // No exporter runs for type 15, hence no rows. The run fails later, when the route finds no
  // folder key, and the end is still delivered.
  EXPECT_EQ(delegate_.lines, QStringList({"begin", "error 5", "end 0"}));
  EXPECT_EQ(routeText(), "missing");
}

}  // namespace
}  // namespace kc
