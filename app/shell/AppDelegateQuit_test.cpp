// The quit against a logged-in account on the fake service: the confirmations for a running sync
// and backup, and once the quit is confirmed, the quit steps in one recorded order: the windows
// closed and the status item dropped, the cancelled runs ending while the event loop turns (the
// sync with the state edits it held), the backend's logout, the account's logout as the fake sees
// it, and only then the thumbnail index on disk. A fatal failure skips all of it.
#include "AppDelegate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "AccountWebServer.h"
#include "AppLog.h"
#include "FileManagerUtil.h"
#include "Plist.h"
#include "ProcessExit.h"
#include "QtTestPrinters.h"
#include "SyncState.h"
#include "testsupport/AlertKeys.h"
#include "testsupport/HeldRuns.h"
#include "testsupport/MemoryStorage.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/ShellFeatureRecorder.h"
#include "testsupport/StorageTestAccount.h"

namespace kc {
namespace {

constexpr qint64 kStorageType = 2;
const QStringList kWindowSteps = {"quit start", "stopTimers", "closeWindowsForQuit", "removeStatusItem"};
const QStringList kLogoutSteps = {"backend logout", "account logout", "index written"};
const QString kSyncQuestion = "confirmDialogTitle/syncTerminateConfirmMessage/yes/no";
const QString kBackupQuestion = "confirmDialogTitle/backupTerminateConfirmMessage/yes/no";

class AppDelegateQuitTest : public ::testing::Test {
 protected:
  AppDelegateQuitTest() {
    // The wait for cancelled runs turns Qt's event loop, where the application's main queue is.
    Dispatch::setMainQueue(std::make_shared<QtMainQueue>());
    // The runs mark themselves in the record the delegate reads, as after its start-up.
    SyncManager::setRunningWork(features_->runningWork());
    BackupManager::setRunningWork(features_->runningWork());
    ThumbnailFileManager::sharedInstance().addList("/Photos/a.jpg$thumb", "a.jpg", kThumbDate);
    // The backend is a cloud in memory (a held sync run puts its own in place), logged in.
    testing::MemoryStorage::install(std::make_shared<testing::MemoryCloud>(), kStorageType);
    Server::sharedInstance().setStorageLoginFlag(true);
    recordQuitSteps();
  }
  ~AppDelegateQuitTest() override {
    AppLog::setSink({});
    Dispatch::waitForGlobalQueue();
    BackupManager::resetSharedInstance();
    SyncManager::resetSharedInstance();
  }

  QStringList alerts() { return testing::alertKeys(account_.alerts()); }
  size_t logouts() { return account_.web().CountOf("logout"); }
  // The thumbnail index as saved on disk.
  static QVariantMap savedIndex() {
    return Plist::readFile(ThumbnailFileManager::sharedInstance().filePath()).toMap();
  }
  static bool indexOnDisk() { return QFileInfo::exists(ThumbnailFileManager::sharedInstance().filePath()); }

  // Besides the shell's calls: the quit's start, the runs still running when the backend logs out
  // (as its log line tells; none should), the account's logout request as the fake receives it,
  // and the index file there at that moment (it must not be yet).
  void recordQuitSteps() {
    delegate_.setQuitStartHandler([features = features_] { features->record("quit start"); });
    AppLog::setSink([features = features_](const QString& line) {
      if (!line.contains("[logout storage]start")) return;
      if (SyncManager::sharedInstance().isRunning()) features->record("sync still running");
      if (BackupManager::sharedInstance().isRunning()) features->record("backup still running");
      features->record("backend logout");
    });
    account_.web().OnRequest([features = features_](const fakecloud::AccountRequest& request) {
      if (request.call != "logout") return;
      if (indexOnDisk()) features->record("index written");
      features->record("account logout");
    });
  }

  void expectQuitDone() {
    if (indexOnDisk()) features_->record("index written");
    EXPECT_EQ(features_->calls, kWindowSteps + kLogoutSteps);
    EXPECT_EQ(logouts(), 1u);
    EXPECT_TRUE(Server::sharedInstance().authKey().isEmpty());
    EXPECT_TRUE(savedIndex().contains("/Photos/a.jpg$thumb")) << savedIndex().keys().join(", ").toStdString();
    EXPECT_EQ(account_.exits(), std::vector<int>{0});
  }

  static inline const QDateTime kThumbDate{QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC};
  QApplication& app_ = testing::offscreenApplication();
  testing::StorageTestAccount account_{int(kStorageType)};
  std::shared_ptr<testing::ShellFeatureRecorder> features_ =
      std::make_shared<testing::ShellFeatureRecorder>();
  AppDelegate delegate_{features_, false};
};

TEST_F(AppDelegateQuitTest, NothingRunningQuitsWithoutAQuestion) {
  EXPECT_TRUE(delegate_.terminate());

  EXPECT_TRUE(alerts().isEmpty());
  expectQuitDone();
}

// Each answer in turn: "no" to the sync keeps everything running; "yes" to the sync and "no" to
// the backup has stopped the sync but keeps the application; "yes" twice quits, after both runs
// ended while the event loop turned (a task each posted to the main queue let it go on).
TEST_F(AppDelegateQuitTest, RunningSyncAndBackupAreStoppedOnlyWhenTheUserSaysYes) {
  testing::HeldSyncRun sync(kStorageType);
  testing::HeldBackupRun backup;

  account_.alerts().answerNext(Alerts::kAlternateButton);
  EXPECT_FALSE(delegate_.terminate());
  EXPECT_EQ(alerts(), QStringList{kSyncQuestion});
  EXPECT_FALSE(SyncManager::sharedInstance().cancelFlag());
  EXPECT_TRUE(SyncManager::sharedInstance().isRunning());

  account_.alerts().answerNext(Alerts::kDefaultButton);
  account_.alerts().answerNext(Alerts::kAlternateButton);
  EXPECT_FALSE(delegate_.terminate());
  EXPECT_EQ(alerts(), (QStringList{kSyncQuestion, kSyncQuestion, kBackupQuestion}));
  EXPECT_TRUE(SyncManager::sharedInstance().cancelFlag());
  EXPECT_FALSE(BackupManager::sharedInstance().cancelFlag());
  EXPECT_TRUE(BackupManager::sharedInstance().isRunning());
  EXPECT_TRUE(features_->calls.isEmpty());
  EXPECT_EQ(logouts(), 0u);
  EXPECT_TRUE(account_.exits().empty());

  EXPECT_TRUE(delegate_.terminate());  // the held sync has not ended, so it asks again
  EXPECT_EQ(alerts().mid(3), (QStringList{kSyncQuestion, kBackupQuestion}));
  EXPECT_TRUE(BackupManager::sharedInstance().cancelFlag());
  EXPECT_TRUE(sync.openedByMainQueue());
  EXPECT_TRUE(backup.openedByMainQueue());
  EXPECT_FALSE(SyncManager::sharedInstance().isRunning());
  EXPECT_FALSE(BackupManager::sharedInstance().isRunning());
  expectQuitDone();
}

// Once the quit began nothing starts a sync, whoever asks (the watcher, a tick, a button): here
// one asked for as the account logs out, from the fake's serving thread.
TEST_F(AppDelegateQuitTest, NoSyncStartsOnceTheQuitBegan) {
  account_.web().OnRequest([features = features_](const fakecloud::AccountRequest& request) {
    if (request.call != "logout") return;
    SyncManager::sharedInstance().sync();
    if (SyncManager::sharedInstance().isRunning()) features->record("sync started");
    features->record("account logout");
  });
  EXPECT_TRUE(delegate_.terminate());
  expectQuitDone();
}

TEST_F(AppDelegateQuitTest, QuitWithoutQuestionsStopsWhatRunsAndQuits) {
  testing::HeldSyncRun sync(kStorageType);
  testing::HeldBackupRun backup;

  delegate_.quitWithoutQuestions();

  EXPECT_TRUE(alerts().isEmpty());
  EXPECT_FALSE(SyncManager::sharedInstance().cancelFlag()) << "the cancel ended with the run";
  EXPECT_TRUE(BackupManager::sharedInstance().cancelFlag());
  EXPECT_TRUE(sync.openedByMainQueue());
  EXPECT_TRUE(backup.openedByMainQueue());
  expectQuitDone();
}

// A settings run (a restore or an import) running at the quit is stopped once the windows are
// closed, and the quit waits for its end (a task on the main queue) before it logs out.
TEST_F(AppDelegateQuitTest, ARunningSettingsRunIsStoppedAndEndsBeforeTheLogout) {
  features_->settingsRunRuns = true;

  EXPECT_TRUE(delegate_.terminate());

  EXPECT_TRUE(alerts().isEmpty());
  if (indexOnDisk()) features_->record("index written");
  EXPECT_EQ(features_->calls,
            kWindowSteps + QStringList({"stopSettingsRunsForQuit", "settings run ended"}) + kLogoutSteps);
  EXPECT_EQ(account_.exits(), std::vector<int>{0});
}

// A second quit request or a reopen while the quit steps run (a signal, a second start during the
// wait) changes nothing: no window comes back after the windows were closed.
TEST_F(AppDelegateQuitTest, AQuitOrAReopenDuringTheQuitStepsIsIgnored) {
  testing::HeldSyncRun sync(kStorageType);
  Dispatch::mainAsync([this] {
    EXPECT_TRUE(delegate_.terminate());
    delegate_.quitWithoutQuestions();
    delegate_.reopen();
  });

  delegate_.quitWithoutQuestions();

  expectQuitDone();
}

// A folder that left the sync while a run went on (Photos unchecked, say) has its records out of
// the state file before the process ends: the sync takes them out as the run ends, before it
// counts as idle, and the quit waits for that. Left in, they would make the folder look deleted on
// one side once it is checked again. The large state file makes the rewrite take its time.
TEST_F(AppDelegateQuitTest, StateRecordsWaitingForTheRunningSyncAreOutBeforeTheProcessEnds) {
  const QString stateFile = Util::kestrumCloudLibraryPath() + "/sync.plist";
  RootState documents;
  for (int i = 0; i < 20'000; ++i) {
    const QString name = QString("f%1.txt").arg(i);
    documents.insert("/" + name, SyncEntry{"/" + name, name, false, kThumbDate, 1, {}});
  }
  SyncState state;
  state.setRoot("/Documents", documents);
  state.setRoot("/Photos", RootState{{"/a.jpg", SyncEntry{"/a.jpg", "a.jpg", false, kThumbDate, 1, {}}}});
  QDir().mkpath(Util::kestrumCloudLibraryPath());
  ASSERT_EQ(state.save(stateFile), std::nullopt);

  testing::HeldSyncRun sync(kStorageType);
  SyncManager::sharedInstance().removeStateRoots({"/Photos"});
  ASSERT_EQ(SyncManager::sharedInstance().pendingStateRemovals(), QStringList{"/Photos"});
  QStringList keysAtExit{"not ended"};
  ProcessExit::setHook([&](int) {
    const std::optional<SyncState> atExit = SyncState::read(stateFile);
    keysAtExit = atExit ? atExit->rootKeys() : QStringList{"no file"};
  });

  delegate_.quitWithoutQuestions();

  EXPECT_EQ(keysAtExit, QStringList{"/Documents"});
}

TEST_F(AppDelegateQuitTest, AFatalErrorEndsAtOnceWithoutTheQuitSteps) {
  delegate_.alertFatalError();

  EXPECT_EQ(alerts(), QStringList{"errorDialogTitle/fatalErrorMessage/ok"});
  EXPECT_EQ(account_.exits(), std::vector<int>{-1});
  EXPECT_TRUE(features_->calls.isEmpty());
  EXPECT_EQ(logouts(), 0u);
}

}  // namespace
}  // namespace kc
