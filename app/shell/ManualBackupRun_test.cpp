// Backup Now of the backup page against the fake service through the scripted HTTP backend and
// the real backup manager, under the real modal loop: the refusals before anything starts, the
// Thunderbird warning, the claim of the backup flag, a run that uploads with its progress texts
// and rows and whose end reaches the page's date, Stop answered either way (also once the rows
// are stored, and once the run has ended and another backup begun), no result window for a run
// that left no rows of its own; and, with the application's own parts, the quit that stops a
// running manual backup and the date reaching the page through the start-up's hooks.
#include "ManualBackupRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <latch>

#include "AgreementWinController.h"
#include "AppDelegate.h"
#include "ApplicationFeatures.h"
#include "ApplicationRoot.h"
#include "BackupSettingsPage.h"
#include "Bundle.h"
#include "DateText.h"
#include "DelegateState.h"
#include "Dispatch.h"
#include "FileManagerUtil.h"
#include "QtTestPrinters.h"
#include "SettingsFolders.h"
#include "ShellHooks.h"
#include "testsupport/AnsweringModalSession.h"
#include "testsupport/HeldCleanupRun.h"
#include "testsupport/HeldRuns.h"
#include "testsupport/RecordingStatusDisplay.h"
#include "testsupport/RestoreTestCloud.h"

namespace kc {

void PrintTo(const BackupResult& row, std::ostream* os) {
  *os << '{' << row.type.toStdString() << ", " << row.result.toStdString() << '}';
}

namespace {

using testing::AnsweringModalSession;
using testing::RestoreTestCloud;

const QStringList kKindKeys{"backupBasic",       "backupBrowser",     "backupMail",  "backupNetwork",
                            "backupAddressbook", "backupApplication", "backupiTunes"};

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
QString text(const char* key) { return Bundle::mainBundle().localizedString(QLatin1String(key)); }

// Runs `onMain` on the main thread (which turns the progress window's loop meanwhile) while the
// calling thread, the backup's, waits.
void onMainWhileWaiting(const std::function<void()>& onMain) {
  std::latch done{1};
  Dispatch::mainAsync([&] {
    onMain();
    done.count_down();
  });
  done.wait();
}

// The backup manager's question whether a cleanup runs, held while `onMain` runs on the main
// thread; answers `cleanupRuns`.
struct CleanupQuestion : BackupCleanupHooks {
  explicit CleanupQuestion(std::function<void()> onMain, bool cleanupRuns = false)
      : onMain(std::move(onMain)), cleanupRuns(cleanupRuns) {}
  bool isCleanupRunning() override {
    onMainWhileWaiting(onMain);
    return cleanupRuns;
  }
  std::function<void()> onMain;
  bool cleanupRuns;
};

// The shell hooks as the application wires them, and `onEnd` on the main thread while the backup
// waits: at the status item's last update of the first run that ends, when the manager has
// cleared its flags (another backup may begin) but its call has not returned.
struct RunEndHold : DelegateBackupHooks {
  explicit RunEndHold(const std::shared_ptr<DelegateState>& state)
      : DelegateBackupHooks(state, std::make_shared<testing::RecordingStatusDisplay>()) {}
  void menuItemNeedsDisplay() override {
    if (BackupManager::sharedInstance().isRunning() || ended.test_and_set()) return;
    onMainWhileWaiting(onEnd);
  }
  std::function<void()> onEnd;
  std::atomic_flag ended;
};

class ManualBackupRunTest : public ::testing::Test {
 protected:
  explicit ManualBackupRunTest(int storageType = MorvaneStorage::kStorageType) : cloud_(storageType) {
    cloud_.useQtMainQueue();
    state_->onlineFlag = true;
    // The browser alone: the fixture home's Firefox profile.
    for (const QString& key : kKindKeys) defaults().setBool(key == "backupBrowser", key);
    // The backup's end reaches the page as the application wires it.
    BackupManager::sharedInstance().setHooks(
        {.shell = std::make_shared<DelegateBackupHooks>(
             state_, std::make_shared<testing::RecordingStatusDisplay>(), [page = std::weak_ptr(page_)] {
               if (const auto shown = page.lock()) shown->updateBackupDate();
             })});
    run_->backupResultWinController().setSession(&result_);
    run_->backupProgressWinController().setViewUpdate([this] {
      const ProgressWinController::View& view = run_->backupProgressWinController().view();
      if (!view.visible) return;
      if (progressTexts_.isEmpty() || progressTexts_.last() != view.display.progressText)
        progressTexts_ << view.display.progressText;
      if (!runningWhileShown_ && !run_->runCycle().running())
        ADD_FAILURE() << "the panel is up before the claim";
      runningWhileShown_ = true;
      if (onShown_) std::exchange(onShown_, {})();
    });
  }
  ~ManualBackupRunTest() override {
    cloud_.settle();
    BackupManager& backup = BackupManager::sharedInstance();
    backup.setHooks({});
    std::lock_guard lock(backup.backupLock());
    backup.setInBackupFlag(false);
  }

  bool inBackupFlag() {
    BackupManager& backup = BackupManager::sharedInstance();
    std::lock_guard lock(backup.backupLock());
    return backup.inBackupFlag();
  }
  // This Mac's manual runs in the cloud.
  QStringList manualRuns() {
    return cloud_.cloudNames(SettingsFolders::restoreFolder(RestoreTestCloud::kThisMac)).filter("_m/");
  }
  // Backup Now with the confirmation answered "yes", then the answers given.
  void backupNow(const QList<int>& answers = {}) {
    cloud_.alerts().answerNext(Alerts::kDefaultButton);
    for (const int answer : answers) cloud_.alerts().answerNext(answer);
    run_->backupNowButtonAction();
    cloud_.settle();
  }

  RestoreTestCloud cloud_;
  const std::shared_ptr<DelegateState> state_ = std::make_shared<DelegateState>();
  const std::shared_ptr<BackupSettingsPage> page_ = BackupSettingsPage::make(state_);
  ManualBackupRun* const run_ = &page_->manualBackup();
  QList<QList<BackupResult>> shownRows_;
  AnsweringModalSession result_{[this] { shownRows_ << run_->backupResultWinController().resultList(); }};
  QStringList progressTexts_;
  bool runningWhileShown_ = false;
  std::function<void()> onShown_;
};

class ManualBackupRunOnEachBackend : public ManualBackupRunTest, public ::testing::WithParamInterface<int> {
 protected:
  ManualBackupRunOnEachBackend() : ManualBackupRunTest(GetParam()) {}
};

// One manual backup of the browser, uploaded: the progress texts reach the panel, the result
// window shows the manager's rows once, the date is stored and shown and the flag given back.
TEST_P(ManualBackupRunOnEachBackend, BackupNowUploadsAManualRunAndShowsItsRows) {
  cloud_.alerts().answerNext(Alerts::kDefaultButton);
  page_->backupNowButtonAction();
  cloud_.settle();

  EXPECT_EQ(cloud_.alertKeys(), QStringList({"confirmDialogTitle/backupConfirmMessage/yes/no"}));
  ASSERT_EQ(manualRuns().size(), 1);
  EXPECT_FALSE(BackupManager::sharedInstance().autoFlag());
  ASSERT_EQ(shownRows_.size(), 1);
  EXPECT_FALSE(shownRows_[0].isEmpty());
  EXPECT_EQ(shownRows_[0], BackupManager::sharedInstance().resultList());
  EXPECT_TRUE(runningWhileShown_);
  // The panel starts empty; the manager's steps and its upload follow.
  ASSERT_FALSE(progressTexts_.isEmpty());
  EXPECT_EQ(progressTexts_.first(), "");
  EXPECT_TRUE(progressTexts_.contains(text("backupProgressTextMessage").arg(1).arg(4)));
  EXPECT_EQ(progressTexts_.last(), text("uploadProcessTextMessage") + "(4/4)");
  const QDateTime started = BackupManager::sharedInstance().startDate();
  EXPECT_EQ(defaults().objectForKey("lastManualBackupDate").toDateTime(), started);
  EXPECT_EQ(page_->view().lastManualBackupDate, Util::humanReadable(started));
  EXPECT_EQ(page_->view().lastAutoBackupDate, "--");
  EXPECT_FALSE(inBackupFlag());
  EXPECT_FALSE(run_->runCycle().running());
  EXPECT_FALSE(run_->backupProgressWinController().view().visible);
  EXPECT_FALSE(run_->backupProgressWinController().view().display.busy);
}

INSTANTIATE_TEST_SUITE_P(StorageTypes, ManualBackupRunOnEachBackend,
                         ::testing::Values(1, MorvaneStorage::kStorageType));

// Offline, a cleanup running, "no" to the question, a backup holding the flag: nothing starts.
TEST_F(ManualBackupRunTest, RefusalsStartNothing) {
  state_->onlineFlag = false;
  run_->backupNowButtonAction();
  EXPECT_TRUE(cloud_.log().contains("[M-99998]offline"));
  state_->onlineFlag = true;
  {
    testing::HeldCleanupRun cleanup(CleanupManager::sharedInstance());
    run_->backupNowButtonAction();
  }
  EXPECT_TRUE(cloud_.log().contains("[M-70002]Failed:Backup Break for Cleanup Running"));
  cloud_.alerts().answerNext(Alerts::kAlternateButton);
  run_->backupNowButtonAction();
  {
    // The automatic backup has claimed the manager.
    BackupManager& backup = BackupManager::sharedInstance();
    std::lock_guard lock(backup.backupLock());
    backup.setInBackupFlag(true);
  }
  backupNow();
  EXPECT_TRUE(inBackupFlag());  // still the other backup's

  EXPECT_EQ(cloud_.alertKeys(), QStringList({"errorDialogTitle/offlineErrorMessage/ok",
                                             "errorDialogTitle/backupForCleanupErrorMessageText/ok",
                                             "confirmDialogTitle/backupConfirmMessage/yes/no",
                                             "confirmDialogTitle/backupConfirmMessage/yes/no",
                                             "confirmDialogTitle/backupRunningConfirmMessage/ok"}));
  EXPECT_FALSE(cloud_.log().contains("[backup start]"));
  EXPECT_TRUE(progressTexts_.isEmpty());
  EXPECT_TRUE(shownRows_.isEmpty());
}

// With Thunderbird installed, exactly one of mail and the address book asks the warning; "no"
// there starts nothing. Without Thunderbird, or with both or neither, nothing is asked.
TEST_F(ManualBackupRunTest, TheThunderbirdWarningForExactlyOneOfMailAndAddressBook) {
  // Each case is refused at the flag, so that only the questions are seen.
  {
    BackupManager& backup = BackupManager::sharedInstance();
    std::lock_guard lock(backup.backupLock());
    backup.setInBackupFlag(true);
  }
  const struct {
    bool thunderbird;
    bool mail;
    bool addressbook;
    bool warned;
  } cases[] = {{true, true, false, true},   {true, false, true, true},   {true, true, true, false},
               {true, false, false, false}, {false, true, false, false}, {false, false, true, false}};
  for (const auto& c : cases) {
    cloud_.thunderbirdInstalled(c.thunderbird);
    defaults().setBool(c.mail, "backupMail");
    defaults().setBool(c.addressbook, "backupAddressbook");
    const qsizetype before = cloud_.alertKeys().size();
    backupNow();
    QStringList expected{"confirmDialogTitle/backupConfirmMessage/yes/no"};
    if (c.warned) expected << "confirmDialogTitle/backupDuplicateWarningMessageText/yes/no";
    expected << "confirmDialogTitle/backupRunningConfirmMessage/ok";
    EXPECT_EQ(cloud_.alertKeys().mid(before), expected) << c.thunderbird << c.mail << c.addressbook;
  }
  cloud_.thunderbirdInstalled(true);
  defaults().setBool(true, "backupMail");
  defaults().setBool(false, "backupAddressbook");
  const qsizetype before = cloud_.alertKeys().size();
  backupNow({Alerts::kAlternateButton});
  EXPECT_EQ(cloud_.alertKeys().mid(before),
            QStringList({"confirmDialogTitle/backupConfirmMessage/yes/no",
                         "confirmDialogTitle/backupDuplicateWarningMessageText/yes/no"}));
}

// Stop while the manager runs: "yes" cancels it, nothing is uploaded and the empty list it
// leaves shows no window; "no" lets the backup go on to its upload and rows.
TEST_F(ManualBackupRunTest, StopAnsweredYesCancelsAndNoGoesOn) {
  for (const bool stop : {true, false}) {
    const qsizetype shownBefore = shownRows_.size();
    BackupManager::sharedInstance().setHooks(
        {.cleanup = std::make_shared<CleanupQuestion>([this, stop] {
           cloud_.alerts().answerNext(stop ? Alerts::kDefaultButton : Alerts::kAlternateButton);
           run_->backupProgressWinController().cancelAction();
           EXPECT_EQ(run_->backupProgressWinController().view().display.cancelEnabled, !stop);
         })});
    backupNow();
    EXPECT_EQ(cloud_.alertKeys().last(), "confirmDialogTitle/backupStopConfirmMessage/yes/no");
    EXPECT_EQ(BackupManager::sharedInstance().cancelFlag(), stop);
    EXPECT_EQ(manualRuns().size(), stop ? 0 : 1) << stop;
    EXPECT_EQ(shownRows_.size(), shownBefore + (stop ? 0 : 1)) << stop;
    EXPECT_FALSE(inBackupFlag());
  }
}

// "yes" once the manager has stored the run's rows (its end is near): the run is cancelled and
// the result window shows the rows the manager left.
TEST_F(ManualBackupRunTest, AStopAfterTheRowsWereStoredShowsThem) {
  BackupManager::sharedInstance().setHooks(
      {.shell = std::make_shared<DelegateBackupHooks>(
           state_, std::make_shared<testing::RecordingStatusDisplay>(), [this] {
             onMainWhileWaiting([this] {
               cloud_.alerts().answerNext(Alerts::kDefaultButton);
               run_->backupProgressWinController().cancelAction();
             });
           })});
  backupNow();
  EXPECT_EQ(cloud_.alertKeys().last(), "confirmDialogTitle/backupStopConfirmMessage/yes/no");
  EXPECT_TRUE(BackupManager::sharedInstance().cancelFlag());
  ASSERT_EQ(shownRows_.size(), 1);
  EXPECT_FALSE(shownRows_[0].isEmpty());
  EXPECT_EQ(shownRows_[0], BackupManager::sharedInstance().resultList());
}

// "yes" after the manager's run has ended, while the panel is still up and the automatic backup
// has begun meanwhile: that backup is not cancelled, and this run's rows are shown although a
// later run has begun since.
TEST_F(ManualBackupRunTest, AStopAfterTheRunEndedReachesNoLaterBackup) {
  const auto hooks = std::make_shared<RunEndHold>(state_);
  bool laterCancelled = true;
  hooks->onEnd = [&] {
    testing::HeldBackupRun later(true);
    cloud_.alerts().answerNext(Alerts::kDefaultButton);
    run_->backupProgressWinController().cancelAction();
    laterCancelled = BackupManager::sharedInstance().cancelFlag();
  };
  BackupManager::sharedInstance().setHooks({.shell = hooks});

  backupNow();

  EXPECT_EQ(cloud_.alertKeys().last(), "confirmDialogTitle/backupStopConfirmMessage/yes/no");
  EXPECT_FALSE(laterCancelled);
  EXPECT_EQ(manualRuns().size(), 1);
  ASSERT_EQ(shownRows_.size(), 1);
  EXPECT_FALSE(shownRows_[0].isEmpty());
  EXPECT_FALSE(inBackupFlag());
}

// Stop before the worker began: no backup is handed to the manager and the claim is given back.
TEST_F(ManualBackupRunTest, StopBeforeTheWorkerStartsNoBackup) {
  onShown_ = [this] { run_->backupProgressWinController().cancelAction(); };
  backupNow({Alerts::kDefaultButton});
  EXPECT_FALSE(cloud_.log().contains("[backup start]"));
  EXPECT_FALSE(inBackupFlag());
  EXPECT_TRUE(shownRows_.isEmpty());
  EXPECT_TRUE(manualRuns().isEmpty());
}

// The result window shows only this run's rows: after a run with rows, a run the manager refused
// because a cleanup began meanwhile, and one with no kinds chosen, show none.
TEST_F(ManualBackupRunTest, NoResultWindowWithoutRowsOfThisRun) {
  backupNow();
  ASSERT_EQ(shownRows_.size(), 1);
  ASSERT_FALSE(BackupManager::sharedInstance().resultList().isEmpty());

  BackupManager::sharedInstance().setHooks({.cleanup = std::make_shared<CleanupQuestion>([] {}, true)});
  backupNow();
  EXPECT_TRUE(cloud_.log().contains("Failed:Backup Break for Cleanup Running"));
  EXPECT_FALSE(BackupManager::sharedInstance().resultList().isEmpty());  // the earlier run's
  EXPECT_EQ(shownRows_.size(), 1);
  EXPECT_FALSE(inBackupFlag());

  BackupManager::sharedInstance().setHooks({});
  for (const QString& key : kKindKeys) defaults().setBool(false, key);
  backupNow();
  EXPECT_EQ(shownRows_.size(), 1);
  EXPECT_FALSE(run_->backupProgressWinController().view().visible);
  EXPECT_FALSE(inBackupFlag());
}

// A run that cannot prepare its local folder (a file stands where the device's folder goes) ends
// with its result window saying that it failed and why; nothing goes up, the last-backup date stays
// at the run before, and the flag is given back. Once the file is moved away the next run backs up.
TEST_F(ManualBackupRunTest, ARunThatCannotPrepareItsFolderSaysWhyAndTheNextOneBacksUp) {
  backupNow();
  ASSERT_EQ(manualRuns().size(), 1);
  const QDateTime succeeded = defaults().objectForKey("lastManualBackupDate").toDateTime();
  ASSERT_TRUE(succeeded.isValid());
  const QString deviceFolder = QDir(Util::kestrumCloudLibraryPath()).filePath(RestoreTestCloud::kThisMac);
  ASSERT_TRUE(QDir(deviceFolder).removeRecursively());
  QFile inTheWay(deviceFolder);
  ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly) && inTheWay.write("not a folder") > 0);
  inTheWay.close();

  backupNow();

  ASSERT_EQ(shownRows_.size(), 2);
  EXPECT_EQ(shownRows_[1], (QList<BackupResult>{{text("backupLocalStepName"),
                                                 text("backupFolderNotAFolderMessage").arg(deviceFolder)}}));
  EXPECT_TRUE(shownRows_[1][0].result.contains(deviceFolder));
  EXPECT_TRUE(BackupManager::sharedInstance().backupErrorFlag());
  EXPECT_EQ(defaults().objectForKey("lastManualBackupDate").toDateTime(), succeeded);
  EXPECT_EQ(page_->view().lastManualBackupDate, Util::humanReadable(succeeded));
  EXPECT_EQ(manualRuns().size(), 1);
  EXPECT_FALSE(inBackupFlag());
  EXPECT_FALSE(run_->runCycle().running());

  ASSERT_TRUE(QFile::remove(deviceFolder));
  backupNow();

  ASSERT_EQ(shownRows_.size(), 3);
  EXPECT_NE(shownRows_[2][0].type, text("backupLocalStepName"));
  EXPECT_FALSE(BackupManager::sharedInstance().backupErrorFlag());
  EXPECT_GT(defaults().objectForKey("lastManualBackupDate").toDateTime(), succeeded);
  EXPECT_EQ(manualRuns().size(), 1);  // the newest manual run is kept, the older one pruned
}

// The quit while Backup Now runs, through the application's own parts: the manual backup counts
// as a settings run, the quit stops it, and the logout waits until its worker has ended.
TEST_F(ManualBackupRunTest, AQuitStopsTheManualBackupAndLogsOutAfterItsEnd) {
  const auto features = std::make_shared<ApplicationFeatures>(state_);
  AppDelegate delegate(features, true, state_);
  ManualBackupRun& manual = features->backupSettingsPage().manualBackup();
  manual.backupResultWinController().setSession(&result_);
  // The main thread waits in the logout request while the fake records this.
  std::atomic<bool> runningAtLogout = true;
  cloud_.shell().web().OnRequest([&](const fakecloud::AccountRequest& request) {
    if (request.call == "logout") runningAtLogout = features->settingsRunRunning();
  });
  bool runningBeforeQuit = false;
  // Held once the manager has taken the run; the quit comes in the panel's loop, and the run goes
  // on only when the quit's wait turns the loop.
  struct QuitHold : BackupCleanupHooks {
    bool isCleanupRunning() override {
      Dispatch::mainAsync(quit);
      gate->hold();
      return false;
    }
    std::function<void()> quit;
    std::shared_ptr<testing::RunGate> gate = testing::makeRunGate();
  };
  const auto hold = std::make_shared<QuitHold>();
  hold->quit = [&] {
    runningBeforeQuit = features->settingsRunRunning();
    delegate.quitWithoutQuestions();
  };
  BackupManager::sharedInstance().setHooks({.cleanup = hold});

  cloud_.alerts().answerNext(Alerts::kDefaultButton);
  features->backupSettingsPage().backupNowButtonAction();
  cloud_.settle();
  cloud_.shell().web().OnRequest([](const fakecloud::AccountRequest&) {});

  EXPECT_TRUE(runningBeforeQuit);
  EXPECT_TRUE(hold->gate->openedByMainQueue());
  EXPECT_FALSE(runningAtLogout);
  EXPECT_EQ(cloud_.shell().exits(), std::vector<int>{0});
  EXPECT_TRUE(BackupManager::sharedInstance().cancelFlag());
  EXPECT_FALSE(cloud_.log().contains("[upload backup data]"));
  EXPECT_FALSE(manual.runCycle().running());
  EXPECT_FALSE(inBackupFlag());
  EXPECT_TRUE(shownRows_.isEmpty());
}

// The end of a backup reaches the backup page of the application's preferences window through
// the hooks the delegate's start-up installs.
TEST_F(ManualBackupRunTest, ABackupsEndShowsItsDateOnTheApplicationsBackupPage) {
  const auto features = std::make_shared<ApplicationFeatures>(state_);
  BackupSettingsPage& page = features->backupSettingsPage();
  page.manualBackup().backupResultWinController().setSession(&result_);
  AppDelegate delegate(features, true, state_);
  // The start-up installs the services first, then ends at the terms, declined.
  defaults().setBool(false, "agreementFlag");
  AnsweringModalSession terms{[] {}};
  terms.answer = 0;
  delegate.agreementWinController().setSession(&terms);
  delegate.applicationDidFinishLaunching();
  ASSERT_EQ(terms.runs, 1);

  cloud_.alerts().answerNext(Alerts::kDefaultButton);
  page.backupNowButtonAction();
  cloud_.settle();

  EXPECT_EQ(shownRows_.size(), 1);
  EXPECT_EQ(page.view().lastManualBackupDate,
            Util::humanReadable(BackupManager::sharedInstance().startDate()));
  composeApplication({});
}

}  // namespace
}  // namespace kc
