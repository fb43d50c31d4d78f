// The settings restore run and the backup download against the fake service through the real
// backend, with backups the real backup manager made of the fixture home (a Firefox profile and
// an address book) as another Mac of the account: the safety backup, the downloads, the real
// restore driver and its rows, the failures and their rows, Stop, the backup lock and the status
// item; and the backup download's dated tree and its single row.
#include "RestoreRun.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <latch>

#include "DelegateState.h"
#include "Dispatch.h"
#include "FileManagerUtil.h"
#include "QtTestPrinters.h"
#include "adapters/KCApplication.h"
#include "backup/LocalSafetyBackups.h"
#include "core/KCError.h"
#include "core/KCManager.h"
#include "testsupport/AnsweringModalSession.h"
#include "testsupport/RecordingStatusDisplay.h"
#include "testsupport/RestoreTestCloud.h"

namespace kc {

void PrintTo(const BackupResult& row, std::ostream* os) {
  *os << '{' << row.type.toStdString() << ", " << row.result.toStdString() << '}';
}

namespace {

using testing::AnsweringModalSession;
using testing::RestoreTestCloud;

const QString kStudioMac = QStringLiteral("DVSTUDIOMAC01");
const QList<int> kBrowserExport{KCSettingTypeBrowserBookmark, KCSettingTypeBrowserCookie,
                                KCSettingTypeBrowserHistory};

QString text(const char* key) { return Bundle::mainBundle().localizedString(QLatin1String(key)); }
QString title(int type) { return KCManager::stringForSettingType(type); }
QString downloadingText(int position, int keys) {
  return QString::fromUtf8(RestoreRun::kDownloadProgressFormat)
      .arg(text("downloadProcessTextMessage"))
      .arg(position)
      .arg(keys);
}
// The rows a failure records: one per type, failed with the text.
QList<BackupResult> failedRows(const QList<int>& types, const char* failure) {
  QList<BackupResult> rows;
  for (const int type : types)
    rows.append({title(type), text("KCResultTypeFailure") + QString::fromUtf8(failure)});
  return rows;
}
// The single row of a backup download.
BackupResult downloadRow(const char* resultKey) {
  return {QString::fromUtf8(kKCRestoreDownloadRowName), text(resultKey)};
}

// Every file below the folder by its path relative to it, sorted.
QStringList filesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

class RestoreRunTest : public ::testing::Test {
 protected:
  RestoreRunTest() {
    cloud_.useQtMainQueue();
    cloud_.addDevice(kStudioMac, "Studio Mac", "m");
    run_->restoreConfirmWinController().setSession(&confirm_);
    run_->restoreResultWinController().setSession(&result_);
    run_->restoreProgressWinController().setViewUpdate([this] {
      const ProgressWinController::View& view = run_->restoreProgressWinController().view();
      if (view.visible && (progressTexts_.isEmpty() || progressTexts_.last() != view.display.progressText))
        progressTexts_ << view.display.progressText;
      if (view.visible && !stopAt_.isEmpty() && stopAt_ == view.display.progressText) {
        stopAt_.clear();
        run_->restoreProgressWinController().cancelAction();
        // The worker waits in its first download (holdDownload()) until the Stop was handled.
        cloud_.releaseHeldDownload();
      }
      if (view.visible && atProgress_ && atProgress_->first == view.display.progressText)
        std::exchange(atProgress_, std::nullopt)->second();
    });
  }
  ~RestoreRunTest() override {
    cloud_.settle();
    BackupManager& backup = BackupManager::sharedInstance();
    backup.setHooks({});
    std::lock_guard lock(backup.backupLock());
    backup.setInBackupFlag(false);
  }

  // The route of the run folder's route.json in the cloud.
  KCRouteFile::Route routeOf(const QString& runFolder) {
    KCRouteFile::Route route;
    const QJsonObject object = cloud_.route(runFolder);
    for (auto it = object.begin(); it != object.end(); ++it)
      for (const QJsonValue& name : it.value().toArray()) route[it.key()] << name.toString();
    return route;
  }
  // A request of the browser group from a backup of the Studio Mac's browser.
  RestoreRequest browserRequest() {
    const QString runFolder = cloud_.makeBackup(kStudioMac, kBrowserExport, {KCSettingTypeBrowser}, false);
    return {kStudioMac, {.browser = true}, routeOf(runFolder), false};
  }
  // A route of item folders put by hand, each holding one file, under the Studio Mac's import folder.
  KCRouteFile::Route putItems(const KCRouteFile::Route& route) {
    for (auto it = route.cbegin(); it != route.cend(); ++it)
      for (const QString& name : it.value())
        cloud_.putFile(
            SettingsFolders::importFolder(kStudioMac) + u'/' + it.key() + u'/' + name + "/export.json", "{}");
    return route;
  }
  QList<BackupResult> shownRows() const {
    return shownRows_.isEmpty() ? QList<BackupResult>{} : shownRows_.last();
  }
  QStringList temporaryEntries() const {
    return QDir(Util::temporaryDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
  bool inRestoreFlag() {
    BackupManager& backup = BackupManager::sharedInstance();
    std::lock_guard lock(backup.backupLock());
    return backup.inRestoreFlag();
  }
  QString balloon(const char* key) const {
    return "showDeskTopMessage " + text("appTitleTooltipMessage") + "/" + text(key);
  }

  RestoreTestCloud cloud_;
  const std::shared_ptr<DelegateState> state_ = std::make_shared<DelegateState>();
  const std::shared_ptr<testing::RecordingStatusDisplay> status_ =
      std::make_shared<testing::RecordingStatusDisplay>();
  // How often a driver brought the application to the front (on the driver's thread).
  std::atomic<int> activations_{0};
  const std::shared_ptr<RestoreRun> run_ = RestoreRun::make(state_, status_, [this] { ++activations_; });
  // restoreMode at each showing of the confirmation and of the result dialog.
  QList<int> modesShown_;
  QList<QList<BackupResult>> shownRows_;
  AnsweringModalSession confirm_{[this] { modesShown_ << state_->restoreMode; }};
  AnsweringModalSession result_{[this] {
    modesShown_ << state_->restoreMode;
    shownRows_ << run_->restoreResultWinController().resultList();
  }};
  QStringList progressTexts_;
  // The progress text at which Stop is pressed (and confirmed), then the held download released.
  QString stopAt_;
  // A progress text and what the test does once it is shown.
  std::optional<std::pair<QString, std::function<void()>>> atProgress_;
};

// The browser group: a safety backup of this Mac kept locally, the four browser keys downloaded,
// the real driver restoring the Firefox data folder and importing its bookmarks, the rows with the
// application's name, and everything the run held given back.
TEST_F(RestoreRunTest, ABrowserRestoreRunsEndToEnd) {
  const RestoreRequest request = browserRequest();
  ASSERT_EQ(request.route.keys(),
            QStringList({"browser", "browser_bookmark", "browser_cookie", "browser_history"}));
  const QStringList temporaryBefore = temporaryEntries();

  run_->restoreButtonAction(request);

  EXPECT_EQ(modesShown_, QList<int>({1, 1}));
  EXPECT_EQ(state_->restoreMode, 0);
  EXPECT_EQ(
      shownRows(),
      QList<BackupResult>({{title(KCSettingTypeBrowserBookmark) + "(Firefox)", text("KCResultTypeSuccess")},
                           {title(KCSettingTypeBrowser) + "(Firefox)", text("KCResultTypeSuccess")}}));
  EXPECT_TRUE(run_->processFinFlag());
  ASSERT_FALSE(progressTexts_.isEmpty());
  EXPECT_EQ(progressTexts_.first(), text("backupProgressTextMessage2"));
  EXPECT_EQ(progressTexts_.filter(text("downloadProcessTextMessage")),
            QStringList({downloadingText(1, 4), downloadingText(2, 4), downloadingText(3, 4),
                         downloadingText(4, 4)}));
  EXPECT_EQ(progressTexts_.last(),
            text("restoreProgressTextMessage").arg(title(KCSettingTypeBrowser)).arg(1).arg(2));
  EXPECT_TRUE(cloud_.log().contains("restoreSettingTypes:(1)"));
  EXPECT_TRUE(cloud_.log().contains("importSettingTypes:(2)"));

  // The safety backup stayed on this Mac.
  const BackupManager& backup = BackupManager::sharedInstance();
  EXPECT_TRUE(backup.noUploadFlag());
  EXPECT_FALSE(backup.backupErrorFlag());
  EXPECT_TRUE(
      QFileInfo(
          QDir(Util::kestrumCloudLibraryPath()).filePath(LocalSafetyBackups::folderName(backup.startDate())))
          .isDir());
  EXPECT_EQ(cloud_.cloudNames(SettingsFolders::restoreFolder(RestoreTestCloud::kThisMac)), QStringList());

  EXPECT_FALSE(inRestoreFlag());
  EXPECT_EQ(state_->fileaccessMode, 0);
  EXPECT_EQ(temporaryEntries(), temporaryBefore);
  EXPECT_EQ(status_->calls(), QStringList({"updateMenuTooltip", "updateMenuIcon", "updateMenuTooltip",
                                           "updateMenuIcon", balloon("restoreFinishBalloonMessage")}));
  EXPECT_EQ(activations_, 1);
  EXPECT_FALSE(run_->runCycle().running());
}

// The safety backup refused (a cleanup runs): one failed row per archive type, nothing downloaded.
// The third download failing: one failed row per export type, the two fetched before removed with
// the run's folder.
TEST_F(RestoreRunTest, AFailedSafetyBackupOrDownloadGivesFailedRowsOfItsTypes) {
  struct RunningCleanup : BackupCleanupHooks {
    bool isCleanupRunning() override { return true; }
  };
  const KCRouteFile::Route route = putItems({{"browser", {"20261201090000_m_0011_Firefox_128.0"}},
                                             {"browser_bookmark", {"20261201090000_m_1100_Firefox_128.0"}},
                                             {"browser_cookie", {"20261201090000_m_1100_Firefox_128.0"}},
                                             {"browser_history", {"20261201090000_m_1100_Firefox_128.0"}}});
  const RestoreRequest request{kStudioMac, {.browser = true}, route, false};
  const QStringList temporaryBefore = temporaryEntries();

  BackupManager::sharedInstance().setHooks({.cleanup = std::make_shared<RunningCleanup>()});
  run_->restoreButtonAction(request);
  EXPECT_EQ(shownRows(), failedRows({KCSettingTypeBrowser}, RestoreRun::kBackupFailureText));
  EXPECT_TRUE(cloud_.log().contains(text("restoreForBackupErrorMessage")));
  EXPECT_EQ(progressTexts_, QStringList({text("backupProgressTextMessage2")}));
  // Groups without archive types: their export types failed, never a silent end.
  run_->restoreButtonAction({kStudioMac, {.addressbook = true}, {}, false});
  EXPECT_EQ(result_.runs, 2);
  EXPECT_EQ(shownRows(), failedRows({KCSettingTypeAddressbook}, RestoreRun::kBackupFailureText));

  BackupManager::sharedInstance().setHooks({});
  cloud_.failDownloadsUnder(SettingsFolders::importFolder(kStudioMac) + "/browser_cookie");
  progressTexts_.clear();
  run_->restoreButtonAction(request);
  EXPECT_EQ(shownRows(), failedRows(kBrowserExport, RestoreRun::kDownloadFailureText));
  EXPECT_TRUE(cloud_.log().contains("[M-20010]Failed:Storage::downloadFromCloudPath:"));
  EXPECT_TRUE(cloud_.log().contains(text("downloadRestoreDataErrorMessage")));
  EXPECT_EQ(progressTexts_.mid(progressTexts_.size() - 3),
            QStringList({downloadingText(1, 4), downloadingText(2, 4), downloadingText(3, 4)}));
  EXPECT_EQ(temporaryEntries(), temporaryBefore);
  EXPECT_FALSE(inRestoreFlag());
  EXPECT_EQ(cloud_.alertKeys(), QStringList());
}

// Stop confirmed while the downloads run: no alert but the question, no rows, no result dialog.
// The restore driver of an earlier run is not stopped by it, and the next run restores as usual.
TEST_F(RestoreRunTest, StopDuringTheDownloadsReachesOnlyThisRun) {
  const RestoreRequest request = browserRequest();
  run_->restoreButtonAction(request);
  const std::shared_ptr<KCRestoreController> earlier = run_->restoreController();
  ASSERT_NE(earlier, nullptr);
  const QList<BackupResult> restored = shownRows();
  ASSERT_EQ(result_.runs, 1);

  cloud_.holdDownload();
  stopAt_ = downloadingText(1, 4);
  run_->restoreButtonAction(request);
  EXPECT_EQ(result_.runs, 1);
  EXPECT_EQ(run_->restoreController(), nullptr);
  EXPECT_TRUE(run_->processFinFlag());
  EXPECT_EQ(earlier->error(), std::nullopt);
  EXPECT_EQ(cloud_.alertKeys(), QStringList({"confirmDialogTitle/restoreStopConfirmMessage/yes/no"}));
  EXPECT_FALSE(inRestoreFlag());
  EXPECT_EQ(status_->calls().last(), balloon("restoreFinishBalloonMessage"));

  run_->restoreButtonAction(request);
  EXPECT_EQ(result_.runs, 2);
  EXPECT_EQ(shownRows(), restored);
}

// The application quits while the restore driver waits for Firefox to quit: the driver is
// stopped (aborted) before it touches the profile, starts Firefox again and leaves the windows
// alone; the run's worker ends and its folder is gone.
TEST_F(RestoreRunTest, AQuitDuringTheDriverLeavesTheProfileAsItWas) {
  const RestoreRequest request = browserRequest();
  const QString profile = cloud_.home().path(RestoreTestCloud::kFirefoxProfile);
  // Only this Mac has it: a restore of the backup would take it away.
  QFile kept(QDir(profile).filePath("kept.txt"));
  ASSERT_TRUE(kept.open(QIODevice::WriteOnly) && kept.write("mine") == 4);
  kept.close();
  const QStringList profileBefore = filesBelow(profile);
  const QStringList temporaryBefore = temporaryEntries();

  bool runningAtQuit = false;
  cloud_.holdDownload();
  atProgress_ = {downloadingText(1, 4), [this] {
                   // Firefox runs when the driver begins, which the downloads' end lets happen.
                   cloud_.runningApplications().start(kKCFirefoxBundleId, 4242);
                   cloud_.releaseHeldDownload();
                 }};
  cloud_.runningApplications().holdNextExitWait([&] {
    Dispatch::mainAsync([&] {
      runningAtQuit = run_->runCycle().running();
      run_->runCycle().stopForQuit();
      cloud_.runningApplications().releaseExitWait();
    });
  });
  run_->restoreButtonAction(request);
  cloud_.settle();  // the launches go through the global queue

  EXPECT_TRUE(runningAtQuit);
  EXPECT_FALSE(run_->runCycle().running());
  EXPECT_EQ(filesBelow(profile), profileBefore);
  ASSERT_NE(run_->restoreController(), nullptr);
  ASSERT_TRUE(run_->restoreController()->error().has_value());
  EXPECT_EQ(run_->restoreController()->error()->code, KCErrorAborted);
  EXPECT_TRUE(
      cloud_.runningApplications().requests().contains(QStringLiteral("launch ") + kKCFirefoxBundleId));
  EXPECT_EQ(activations_, 0);
  EXPECT_EQ(temporaryEntries(), temporaryBefore);
  EXPECT_FALSE(inRestoreFlag());
}

// The application quits during the safety backup: unlike a user's Stop, the quit cancels the
// backup, and nothing is downloaded.
TEST_F(RestoreRunTest, AQuitDuringTheSafetyBackupCancelsIt) {
  // Held at the backup's question whether a cleanup runs, until the test has acted.
  struct HeldCleanup : BackupCleanupHooks {
    bool isCleanupRunning() override {
      std::latch acted(1);
      Dispatch::mainAsync([&] {
        onHeld();
        acted.count_down();
      });
      acted.wait();
      return false;
    }
    std::function<void()> onHeld;
  };
  const KCRouteFile::Route route = putItems({{"browser", {"20261201090000_m_0011_Firefox_128.0"}}});
  const auto held = std::make_shared<HeldCleanup>();
  bool runningAtQuit = false;
  bool backupCancelled = false;
  held->onHeld = [&] {
    runningAtQuit = run_->runCycle().running();
    run_->runCycle().stopForQuit();
    backupCancelled = BackupManager::sharedInstance().cancelFlag();
  };
  BackupManager::sharedInstance().setHooks({.cleanup = held});
  const std::size_t downloadsBefore = cloud_.morvane().CountOf("download/begin");

  run_->restoreButtonAction({kStudioMac, {.browser = true}, route, false});

  EXPECT_TRUE(runningAtQuit);
  EXPECT_TRUE(backupCancelled);
  EXPECT_FALSE(BackupManager::sharedInstance().isRunning());
  EXPECT_FALSE(run_->runCycle().running());
  EXPECT_EQ(cloud_.morvane().CountOf("download/begin"), downloadsBefore);
  EXPECT_FALSE(inRestoreFlag());
}

// Cancel in the confirmation, "no" to the Thunderbird warning and the refusal while a settings
// backup runs all end before anything runs, with the status item's end and its balloon; the
// refusal leaves inRestoreFlag alone.
TEST_F(RestoreRunTest, ARestoreThatDoesNotStartEndsTheFileAccessState) {
  const RestoreRequest mailOnly{kStudioMac, {.mail = true}, {}, true};
  const QStringList ended{"updateMenuTooltip", "updateMenuIcon", balloon("restoreFinishBalloonMessage")};

  confirm_.answer = 0;
  run_->restoreButtonAction(mailOnly);
  EXPECT_EQ(status_->calls(), ended);
  EXPECT_EQ(cloud_.alertKeys(), QStringList());

  confirm_.answer = 1;
  cloud_.alerts().answerNext(Alerts::kAlternateButton);
  run_->restoreButtonAction(mailOnly);
  EXPECT_EQ(cloud_.alertKeys(),
            QStringList({"confirmDialogTitle/restoreDuplicateWarningMessageText/yes/no"}));

  BackupManager& backup = BackupManager::sharedInstance();
  {
    std::lock_guard lock(backup.backupLock());
    backup.setInBackupFlag(true);
  }
  run_->restoreButtonAction({kStudioMac, {.mail = true}, {}, false});
  EXPECT_EQ(cloud_.alertKeys().last(), "confirmDialogTitle/backupRunningConfirmMessage/ok");
  EXPECT_FALSE(inRestoreFlag());
  EXPECT_EQ(status_->calls().mid(status_->calls().size() - 5),
            QStringList({"updateMenuTooltip", "updateMenuIcon"}) + ended);
  EXPECT_EQ(modesShown_, QList<int>({1, 1, 1}));
  EXPECT_EQ(state_->restoreMode, 0);
  EXPECT_EQ(result_.runs, 0);
  EXPECT_FALSE(backup.isRunning());
}

// The balloon at the end tells whether the icon still animates for other work.
TEST_F(RestoreRunTest, TheEndBalloonFollowsTheIconAnimation) {
  for (const bool animating : {false, true}) {
    state_->iconChangeFlag = animating;
    run_->startUpdateMenuItem();
    EXPECT_EQ(state_->fileaccessMode, 1);
    run_->finishUpdateMenuItem();
    EXPECT_EQ(state_->fileaccessMode, 0);
    EXPECT_EQ(status_->calls().last(),
              balloon(animating ? "restoreErrorBalloonMessage" : "restoreFinishBalloonMessage"));
  }
}

// The backup download: each item under <Downloads>/kestrumcloud_backup/<stamp>/<key>/<name>, one
// succeeded row; no lock taken, restoreMode left alone; an empty route fetches nothing and still
// succeeds.
TEST_F(RestoreRunTest, TheBackupDownloadFetchesADatedTree) {
  const KCRouteFile::Route route = putItems({{"browser_bookmark", {"20261201090000_m_1100_Firefox_128.0"}},
                                             {"desktop", {"20261201090000_m_0000__"}}});
  BackupManager& backup = BackupManager::sharedInstance();
  {
    std::lock_guard lock(backup.backupLock());
    backup.setInBackupFlag(true);
  }
  const QString before = RestoreRun::backupDownloadFolder(QDateTime::currentDateTime());
  run_->downloadButtonAction({kStudioMac, {.basic = true, .browser = true}, route, false});
  const QString after = RestoreRun::backupDownloadFolder(QDateTime::currentDateTime());

  const QString parent = QFileInfo(before).path();
  EXPECT_EQ(parent, QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                        .filePath("kestrumcloud_backup"));
  EXPECT_TRUE(parent.startsWith(cloud_.home().path("")));
  const QStringList stamps = QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(stamps.size(), 1);
  EXPECT_TRUE(stamps[0] >= QFileInfo(before).fileName() && stamps[0] <= QFileInfo(after).fileName());
  EXPECT_EQ(filesBelow(QDir(parent).filePath(stamps[0])),
            QStringList({"browser_bookmark/20261201090000_m_1100_Firefox_128.0/export.json",
                         "desktop/20261201090000_m_0000__/export.json"}));
  EXPECT_EQ(shownRows(), QList<BackupResult>({downloadRow("KCResultTypeSuccess")}));
  EXPECT_EQ(cloud_.alertKeys(), QStringList({"confirmDialogTitle/downloadBackupConfirmMessageText/yes/no"}));
  EXPECT_EQ(modesShown_, QList<int>({0}));
  EXPECT_EQ(progressTexts_,
            QStringList({text("downloadProcessTextMessage"), downloadingText(1, 2), downloadingText(2, 2)}));
  EXPECT_EQ(status_->calls().last(), balloon("restoreFinishBalloonMessage"));

  run_->downloadButtonAction({kStudioMac, {.basic = true}, {}, false});
  EXPECT_EQ(shownRows_.size(), 2);
  EXPECT_EQ(shownRows(), QList<BackupResult>({downloadRow("KCResultTypeSuccess")}));
}

// A failed download gives one failed row; a download stopped after an earlier run's rows shows no
// result dialog, so those rows are not shown again.
TEST_F(RestoreRunTest, AFailedOrStoppedBackupDownload) {
  const KCRouteFile::Route route = putItems({{"browser_bookmark", {"20261201090000_m_1100_Firefox_128.0"}},
                                             {"desktop", {"20261201090000_m_0000__"}}});
  const RestoreRequest request{kStudioMac, {.basic = true, .browser = true}, route, false};
  cloud_.failDownloadsUnder(SettingsFolders::importFolder(kStudioMac) + "/desktop");
  run_->downloadButtonAction(request);
  EXPECT_EQ(shownRows(), QList<BackupResult>({downloadRow("KCResultTypeFailure")}));
  EXPECT_TRUE(cloud_.log().contains(text("downloadRestoreDataErrorMessage")));

  cloud_.clearFaults();
  cloud_.holdDownload();
  stopAt_ = downloadingText(1, 2);
  run_->downloadButtonAction(request);
  EXPECT_EQ(result_.runs, 1);
  EXPECT_EQ(run_->restoreResultWinController().resultList(), QList<BackupResult>());
  EXPECT_EQ(cloud_.alertKeys().last(), "confirmDialogTitle/restoreStopConfirmMessage/yes/no");
}

// A device identifier that is not one plain folder name never becomes a local folder: nothing is
// asked and nothing runs.
TEST_F(RestoreRunTest, ADeviceIdentifierThatIsNoFolderNameIsRefused) {
  for (const QString& device : {QString("../x"), QString("a/b"), QString()}) {
    run_->restoreButtonAction({device, {.browser = true}, {{"browser", {"x"}}}, false});
    run_->downloadButtonAction({device, {.browser = true}, {{"browser", {"x"}}}, false});
  }
  EXPECT_EQ(confirm_.runs, 0);
  EXPECT_EQ(cloud_.alertKeys(), QStringList());
  EXPECT_FALSE(
      QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).exists("kestrumcloud_backup"));
}

}  // namespace
}  // namespace kc
