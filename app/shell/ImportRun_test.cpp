// The settings import run against the fake service through the real backend, over the restore
// tests' fixture home (a Firefox profile) and a Wi-Fi store of the test's own: items of another
// device downloaded and applied by the real importers, the browser choice, the refusal while a
// settings backup runs, the backup manager's in-import flag, the result alerts, the downloaded
// folder removed on every path (a quit's too) and the status item's balloon.
#include "ImportRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "Authorization.h"
#include "DelegateState.h"
#include "FileManagerUtil.h"
#include "Keychain.h"
#include "QtTestPrinters.h"
#include "SettingsFolders.h"
#include "TestEnvironment.h"
#include "WiFiClient.h"
#include "sqlite/FMDatabase.h"
#include "sqlite/FMDatabaseQueue.h"
#include "sqlite/FMResultSet.h"
#include "testsupport/AnsweringModalSession.h"
#include "testsupport/FakeNetworkServices.h"
#include "testsupport/InMemoryKeychain.h"
#include "testsupport/RecordingStatusDisplay.h"
#include "testsupport/RestoreTestCloud.h"

namespace kc {
namespace {

using testing::AnsweringModalSession;
using testing::RestoreTestCloud;

const QString kOfficePc = QStringLiteral("DVOFFICEPC0001");
const QByteArray kBookmarks =
    R"({"bookmarks": [{"children": [{"title": "Example", "type": "url", "url": "https://example.com/"}],
        "title": "Work", "type": "folder"}], "version": "1.0"})";
const QByteArray kWiFi =
    R"({"version": "1.0", "wifi": [{"name": "Wi-Fi", "password": "office-pass",
        "security": "WPA2 Personal", "ssid": "Office-5G"}]})";

QString text(const char* key) { return Bundle::mainBundle().localizedString(QLatin1String(key)); }

class ImportRunTest : public ::testing::Test {
 protected:
  ImportRunTest() {
    cloud_.useQtMainQueue();
    cloud_.addDevice(kOfficePc, "Office PC", "w");
    wifi_->interfaces["wlan0"] = {};
    WiFiClient::setShared(wifi_);
    Keychain::setShared(std::make_shared<testing::InMemoryKeychain>());
    Authorization::setFactory([] { return std::make_shared<testing::FakeAuthorization>(true); });
    run_->importConfirmWinController().setSession(&confirm_);
    run_->importSelectWinController().setSession(&select_);
    run_->importProgressWinController().setViewUpdate([this] {
      const ProgressWinController::View& view = run_->importProgressWinController().view();
      if (!view.visible) return;
      if (progressTexts_.isEmpty() || progressTexts_.last() != view.display.titleText)
        progressTexts_ << view.display.titleText;
      flagsShown_ << inImportFlag();
    });
  }
  ~ImportRunTest() override {
    cloud_.settle();
    WiFiClient::setShared(nullptr);
    Keychain::setShared(nullptr);
    Authorization::setFactory({});
  }

  // An item folder of the Office PC under the kind's folder, holding export.json and display.html;
  // its cloud path.
  QString putItem(const QString& kind, const QByteArray& exportJson) {
    const QString item =
        SettingsFolders::importFolder(kOfficePc) + u'/' + kind + "/20261128201500_a_1100_App_1.0";
    cloud_.putFile(item + "/display.html", "<html><body>item</body></html>");
    cloud_.putFile(item + "/export.json", exportJson);
    return item;
  }
  QStringList temporaryEntries() const {
    return QDir(Util::temporaryDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
  // The file downloads since the fake's log was cleared, as it answered them: "<name> <status>"
  // for a download's start, "content <status>" for its bytes.
  QStringList fileDownloads() {
    QStringList out;
    for (const fakecloud::MorvaneRequest& request : cloud_.morvane().Requests()) {
      if (request.operation == "download/begin")
        out << QString::fromStdString(request.params.at("path")).section(u'/', -1) + u' ' +
                   QString::number(request.httpStatus);
      else if (request.operation == "download")
        out << "content " + QString::number(request.httpStatus);
    }
    return out;
  }
  static bool inImportFlag() {
    BackupManager& backup = BackupManager::sharedInstance();
    std::lock_guard lock(backup.backupLock());
    return backup.inImportFlag();
  }
  static void setInBackupFlag(bool flag) {
    BackupManager& backup = BackupManager::sharedInstance();
    std::lock_guard lock(backup.backupLock());
    backup.setInBackupFlag(flag);
  }
  // The Firefox profile's bookmarks as "folder/title url".
  QStringList firefoxBookmarks() {
    QStringList out;
    FMDatabaseQueue queue(
        cloud_.home().path(RestoreTestCloud::kFirefoxProfile + QStringLiteral("/places.sqlite")));
    queue.inDatabase([&](FMDatabase& db) {
      auto result = db.executeQuery(
          "SELECT parent.title, b.title, p.url FROM moz_bookmarks b JOIN moz_places p ON p.id = b.fk "
          "JOIN moz_bookmarks parent ON parent.id = b.parent ORDER BY b.id");
      while (result && result->next())
        out << result->stringForColumnIndex(0) + QChar(u'/') + result->stringForColumnIndex(1) + QChar(u' ') +
                   result->stringForColumnIndex(2);
    });
    return out;
  }
  QString balloon(const char* key) const {
    return "showDeskTopMessage " + text("appTitleTooltipMessage") + "/" + text(key);
  }
  QStringList endedCalls(const char* balloonKey) const {
    return {"updateMenuTooltip", "updateMenuIcon", "updateMenuTooltip", "updateMenuIcon",
            balloon(balloonKey)};
  }

  RestoreTestCloud cloud_;
  const std::shared_ptr<testing::FakeWiFiClient> wifi_ = std::make_shared<testing::FakeWiFiClient>();
  const std::shared_ptr<DelegateState> state_ = std::make_shared<DelegateState>();
  const std::shared_ptr<testing::RecordingStatusDisplay> status_ =
      std::make_shared<testing::RecordingStatusDisplay>();
  const std::shared_ptr<ImportRun> run_ = ImportRun::make(state_, status_);
  // inImportFlag at each showing of the confirmation and of the progress window.
  QList<bool> flagsShown_;
  AnsweringModalSession confirm_{[this] { flagsShown_ << inImportFlag(); }};
  // The browser dialog: the cells it offered, then `chooseTag` (when set) clicked.
  QList<ImportSelectWinController::View> selectShown_;
  int chooseTag_ = 0;
  AnsweringModalSession select_{[this] {
    ImportSelectWinController& select = run_->importSelectWinController();
    selectShown_ << select.view();
    if (chooseTag_) select.selectCell(chooseTag_);
  }};
  QStringList progressTexts_;
};

// Into the fixture home's Firefox, the only browser there: the browser dialog offers Firefox
// alone and chooses it first; the item's folder is downloaded, imported under the "Imported"
// folder and removed; inImportFlag is set exactly while the progress window shows.
TEST_F(ImportRunTest, ABookmarkItemIsImportedIntoTheChosenBrowser) {
  const QString item = putItem("browser_bookmark", kBookmarks);
  const QStringList temporaryBefore = temporaryEntries();
  const QStringList bookmarksBefore = firefoxBookmarks();

  run_->importButtonAction({item, KCSettingTypeBrowserBookmark});

  ASSERT_EQ(selectShown_.size(), 1);
  const ImportSelectWinController::View& offered = selectShown_[0];
  EXPECT_EQ(QList<bool>(std::begin(offered.cellEnabled), std::end(offered.cellEnabled)),
            QList<bool>({false, true, false, false}));
  EXPECT_EQ(offered.selectedTag, ImportSelectWinController::kFirefoxTag);
  EXPECT_TRUE(offered.importEnabled);
  const QStringList added = firefoxBookmarks().mid(bookmarksBefore.size());
  ASSERT_EQ(added.size(), 1) << firefoxBookmarks().join(", ").toStdString();
  EXPECT_EQ(added[0], "Work/Example https://example.com/");

  EXPECT_EQ(progressTexts_, QStringList({ImportRun::kDownloadingText, ImportRun::kImportingText}));
  EXPECT_EQ(flagsShown_, QList<bool>({false, true, true}));
  EXPECT_FALSE(inImportFlag());
  EXPECT_TRUE(run_->processFinFlag());
  EXPECT_FALSE(run_->importErrorFlag());
  EXPECT_FALSE(run_->importProgressWinController().modalRunShown());
  EXPECT_EQ(cloud_.alertKeys(), QStringList({"confirmDialogTitle/importSuccessMessage/ok"}));
  EXPECT_EQ(cloud_.alerts().shown()[0].icon, AlertIcon::Information);
  EXPECT_TRUE(cloud_.log().contains("Succeed:Import"));
  EXPECT_EQ(temporaryEntries(), temporaryBefore);
  EXPECT_EQ(state_->fileaccessMode, 0);
  EXPECT_EQ(status_->calls(), endedCalls("importFinishBalloonMessage"));
}

// Another kind asks no browser: the Wi-Fi network goes into the network store.
TEST_F(ImportRunTest, AWiFiItemIsImportedIntoTheNetworkStore) {
  const QString item = putItem("network_wifi", kWiFi);
  run_->importButtonAction({item, KCSettingTypeNetworkWiFi});

  EXPECT_EQ(select_.runs, 0);
  ASSERT_EQ(wifi_->added.size(), 1);
  EXPECT_EQ(wifi_->added[0].ssid, "Office-5G");
  EXPECT_EQ(wifi_->added[0].passphrase, "office-pass");
  EXPECT_EQ(cloud_.alertKeys(), QStringList({"confirmDialogTitle/importSuccessMessage/ok"}));
  EXPECT_FALSE(inImportFlag());
}

// An item folder holding more than the importer reads (its report page, filler another device
// put there, a folder) costs only export.json: nothing else is downloaded.
TEST_F(ImportRunTest, OnlyWhatTheImporterReadsIsDownloaded) {
  const QString item = putItem("network_wifi", kWiFi);
  cloud_.putFile(item + "/filler.bin", QByteArray(1 << 20, 'f'));
  cloud_.putFile(item + "/more/filler.bin", QByteArray(1 << 20, 'f'));
  const QStringList temporaryBefore = temporaryEntries();
  cloud_.morvane().ClearLog();

  EXPECT_TRUE(run_->import({item, KCSettingTypeNetworkWiFi}));

  EXPECT_EQ(fileDownloads(), QStringList({"export.json 200", "content 200"}));
  ASSERT_EQ(wifi_->added.size(), 1);
  EXPECT_EQ(cloud_.alertKeys(), QStringList({"confirmDialogTitle/importSuccessMessage/ok"}));
  EXPECT_EQ(temporaryEntries(), temporaryBefore);
}

// A download that fails (export.json refused) and an item the importer refuses: each alert tells
// its failure with its reason, and the folder, whole or partial, is gone.
TEST_F(ImportRunTest, FailuresAreAlertedAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    QByteArray exportJson;
    bool failDownload;
    QString alert;
    QString logged;
    QStringList progressTexts;
    QStringList fileDownloads;
  };
  const Case cases[] = {
      {"download fails",
       kWiFi,
       true,
       "errorDialogTitle/downloadImportDataErrorReasonMessage/ok",
       "[M-20000]Failed:Storage::downloadFromCloudPath:toLocalPath:modDate:fileSize:isDirectory:callback:",
       {ImportRun::kDownloadingText},
       {"export.json 500"}},
      {"importer fails",
       R"({"version": "1.0"})",
       false,
       "errorDialogTitle/importFailReasonMessage/ok",
       "Failed:Import[",
       {ImportRun::kDownloadingText, ImportRun::kImportingText},
       {"export.json 200", "content 200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString item = putItem("network_wifi", c.exportJson);
    if (c.failDownload) cloud_.failDownloadsUnder(item + "/export.json");
    const QStringList temporaryBefore = temporaryEntries();
    progressTexts_.clear();
    cloud_.morvane().ClearLog();

    EXPECT_TRUE(run_->import({item, KCSettingTypeNetworkWiFi}));

    cloud_.clearFaults();
    EXPECT_EQ(cloud_.alertKeys().last(), c.alert);
    const AlertRequest& shown = cloud_.alerts().shown().back();
    ASSERT_EQ(shown.messageArguments.size(), 1);
    EXPECT_FALSE(shown.messageArguments[0].isEmpty());
    // The importer's reason is the one its log line gives.
    if (!c.failDownload) {
      EXPECT_TRUE(cloud_.log().contains("Failed:Import[" + shown.messageArguments[0] + "]"));
    }
    EXPECT_TRUE(cloud_.log().contains(c.logged));
    EXPECT_EQ(progressTexts_, c.progressTexts);
    EXPECT_EQ(fileDownloads(), c.fileDownloads);
    EXPECT_TRUE(wifi_->added.isEmpty());
    EXPECT_EQ(temporaryEntries(), temporaryBefore);
    EXPECT_FALSE(inImportFlag());
    EXPECT_EQ(status_->calls().last(), balloon("importFinishBalloonMessage"));
  }
}

// The application quits while a desktop item's backup.zip downloads, export.json already down:
// once running() is false the partial item folder is gone, before the run's own end, which follows
// with no alert; nothing is imported and the flag is cleared.
TEST_F(ImportRunTest, AQuitDuringTheDownloadLeavesNoItemFolder) {
  const QString item = putItem("desktop", R"({"desktop": {}})");
  cloud_.putFile(item + "/backup.zip", "archive");
  const QStringList temporaryBefore = temporaryEntries();
  bool partialAtQuit = false;
  bool runningAtQuit = false;
  QStringList temporaryAfterQuit;
  std::atomic<int> downloadsBegun{0};
  cloud_.holdDownload(2);
  cloud_.morvane().OnRequest([&](const std::string& operation) {
    if (operation != "download/begin" || ++downloadsBegun != 2) return;
    Dispatch::mainAsync([&] {
      partialAtQuit = temporaryEntries() != temporaryBefore;
      runningAtQuit = run_->runCycle().running();
      run_->runCycle().stopForQuit();
      // The storage client sees its cancel once the request it waits in is answered.
      cloud_.releaseHeldDownload();
      // As the quit waits, without the main thread's help.
      while (run_->runCycle().running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      temporaryAfterQuit = temporaryEntries();
    });
  });

  EXPECT_TRUE(run_->import({item, KCSettingTypeDesktop}));
  cloud_.morvane().OnRequest({});

  EXPECT_TRUE(partialAtQuit);
  EXPECT_TRUE(runningAtQuit);
  EXPECT_EQ(temporaryAfterQuit, temporaryBefore);
  EXPECT_FALSE(run_->runCycle().running());
  EXPECT_EQ(cloud_.alertKeys(), QStringList());
  EXPECT_TRUE(wifi_->added.isEmpty());
  EXPECT_FALSE(inImportFlag());
  EXPECT_EQ(status_->calls().last(), balloon("importFinishBalloonMessage"));
}

// No private temporary folder to download into (a file stands where it would go): the run tells
// the download failure before anything is fetched and clears the flag.
TEST_F(ImportRunTest, NoTemporaryFolderIsAlertedBeforeAnythingIsFetched) {
  const QString item = putItem("network_wifi", kWiFi);
  const QString blocked = cloud_.home().writeFile("blocked-tmp");
  cloud_.morvane().ClearLog();
  {
    testing::ScopedEnv tmp("TMPDIR", blocked.toStdString());
    EXPECT_FALSE(run_->import({item, KCSettingTypeNetworkWiFi}));
  }
  EXPECT_EQ(cloud_.alertKeys(), QStringList({"errorDialogTitle/downloadImportDataErrorMessage/ok"}));
  EXPECT_TRUE(cloud_.log().contains("[M-20000]Failed:import:[" + item + "]"));
  EXPECT_EQ(fileDownloads(), QStringList());
  EXPECT_EQ(progressTexts_, QStringList());
  EXPECT_FALSE(inImportFlag());
  EXPECT_EQ(status_->calls(), QStringList());
}

// Cancel in either dialog, no browser to import into, a settings backup running and a type that
// has no importer: the run ends before anything is fetched, the flag and the status item as they
// were.
TEST_F(ImportRunTest, ARunThatDoesNotStartChangesNothing) {
  const QString bookmarks = putItem("browser_bookmark", kBookmarks);
  const QStringList bookmarksBefore = firefoxBookmarks();

  confirm_.answer = 0;
  EXPECT_FALSE(run_->import({bookmarks, KCSettingTypeBrowserBookmark}));
  EXPECT_EQ(select_.runs, 0);
  confirm_.answer = 1;
  select_.answer = 0;
  EXPECT_FALSE(run_->import({bookmarks, KCSettingTypeBrowserBookmark}));
  EXPECT_EQ(select_.runs, 1);

  setInBackupFlag(true);
  EXPECT_FALSE(run_->import({putItem("network_wifi", kWiFi), KCSettingTypeNetworkWiFi}));
  setInBackupFlag(false);
  EXPECT_EQ(cloud_.alertKeys(), QStringList({"confirmDialogTitle/backupRunningConfirmMessage/ok"}));

  const int confirmations = confirm_.runs;
  for (const KCSettingType type : {KCSettingTypeNone, KCSettingTypeBrowser, KCSettingTypeBrowserHistory})
    EXPECT_FALSE(run_->import({bookmarks, type})) << type;
  EXPECT_EQ(confirm_.runs, confirmations);
  EXPECT_TRUE(cloud_.log().contains("Failed:import:[1] has no importer"));
  EXPECT_EQ(firefoxBookmarks(), bookmarksBefore);

  // Without Firefox's profile no browser is installed: Import stays disabled.
  ASSERT_TRUE(QDir(cloud_.home().path(".mozilla")).removeRecursively());
  cloud_.home().refreshRoots();
  ASSERT_FALSE(ImportSelectWinController::installedBrowsers().any());
  select_.answer = 0;
  EXPECT_FALSE(run_->import({bookmarks, KCSettingTypeBrowserBookmark}));
  EXPECT_FALSE(selectShown_.last().importEnabled);

  EXPECT_EQ(progressTexts_, QStringList());
  EXPECT_FALSE(inImportFlag());
  EXPECT_EQ(status_->calls(), QStringList());
}

// The balloon at the end tells whether the icon still animates for other work.
TEST_F(ImportRunTest, TheEndBalloonFollowsTheIconAnimation) {
  for (const bool animating : {false, true}) {
    state_->iconChangeFlag = animating;
    run_->startUpdateMenuItem();
    EXPECT_EQ(state_->fileaccessMode, 1);
    EXPECT_TRUE(run_->isFileAccessFlag());
    run_->finishUpdateMenuItem();
    EXPECT_EQ(state_->fileaccessMode, 0);
    EXPECT_EQ(status_->calls().last(),
              balloon(animating ? "importErrorBalloonMessage" : "importFinishBalloonMessage"));
  }
}

}  // namespace
}  // namespace kc
