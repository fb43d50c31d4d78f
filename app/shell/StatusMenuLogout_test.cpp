// The status menu's logout with the application's delegate, logged in on the fake service: the
// questions for a running sync and backup (or the general one), and once confirmed the session's
// end in order: the runs ended, the windows closed, the account logged out, the login dialog
// without the stored password, and a new window after it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <optional>

#include "AppDelegate.h"
#include "IdleCloudFileWindow.h"
#include "LoginWinController.h"
#include "QtTestPrinters.h"
#include "StatusMenu.h"
#include "WinManager.h"
#include "testsupport/AlertKeys.h"
#include "testsupport/HeldRuns.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/ScriptedModalSession.h"
#include "testsupport/ShellFeatureRecorder.h"
#include "testsupport/ShellTestCloud.h"

namespace kc {
namespace {

constexpr int kStorageType = 2;
const QString kSyncQuestion = "confirmDialogTitle/syncLogoutConfirmMessage/yes/no";
const QString kBackupQuestion = "confirmDialogTitle/backupLogoutConfirmMessage/yes/no";
const QString kLogoutQuestion = "confirmDialogTitle/logoutConfirmMessage/yes/no";

// The status item's icon updates, recorded with the other steps.
struct RecordingStatus : StatusDisplay {
  explicit RecordingStatus(testing::ShellFeatureRecorder& steps) : steps(steps) {}
  void updateMenuItem() override { steps.record("updateMenuItem"); }
  void updateMenuTooltip() override {}
  void updateMenuIcon() override {}
  void setMenuToolTip(const QString&) override {}
  void setMenuIconImage(const QString&) override {}
  void menuItemNeedsDisplay() override {}
  void showDeskTopMessage(const QString&, const QString&, double) override {}
  testing::ShellFeatureRecorder& steps;
};

// Windows of WinManager's lists that leave their list when closed, as the application's do.
template <class Window>
void leave(QList<std::shared_ptr<Window>>& list, const Window* window) {
  list.removeIf([window](const std::shared_ptr<Window>& listed) { return listed.get() == window; });
}
struct ListedCloudFileWindow : testing::IdleCloudFileWindow {
  void close() override {
    leave<CloudFileWindow>(WinManager::sharedInstance().cloudFileWinControllerArray(), this);
  }
};
struct ListedPropertyWindow : ManagedWindow {
  void close() override {
    leave<ManagedWindow>(WinManager::sharedInstance().propertyWinControllerArray(), this);
  }
};

class StatusMenuLogoutTest : public ::testing::Test {
 protected:
  StatusMenuLogoutTest() {
    AppDelegate::initialize();
    testing::ShellTestCloud::storeAgreedCredentials();
    delegate_.loginWinController().setSession(&login_);
    delegate_.applicationDidFinishLaunching();
    Dispatch::waitForGlobalQueue();
    cloud_.mainQueue().drain();
    // The wait for cancelled runs turns Qt's event loop, where the application's main queue is.
    Dispatch::setMainQueue(std::make_shared<QtMainQueue>());
    state_->onlineFlag = true;
    menu_.setDelegateActions(features_->delegateActions);
    // The record the start-up made, as the application hands it to its status menu.
    menu_.setRunningWork(features_->runningWork());
    features_->calls.clear();
    cloud_.account().OnRequest([steps = features_](const fakecloud::AccountRequest& request) {
      if (request.call != "logout") return;
      if (SyncManager::sharedInstance().isRunning()) steps->record("sync still running");
      if (BackupManager::sharedInstance().isRunning()) steps->record("backup still running");
      steps->record("account logout");
    });
  }
  ~StatusMenuLogoutTest() override {
    cloud_.account().OnRequest({});
    WinManager::resetSharedInstance();
  }

  // The login dialog's next showing: it records what the user finds, and logs in.
  void scriptLoginDialog() {
    login_.then([this] {
      // A held run put a cloud in memory in the backend's place; the new login gets the fake's.
      Storage::registerBackend(kStorageType, MorvaneStorage::backend());
      const bool passwordKept = !testing::ShellTestCloud::storedSecret("password").isEmpty();
      const bool windowsOpen = !WinManager::sharedInstance().cloudFileWinControllerArray().isEmpty() ||
                               !WinManager::sharedInstance().propertyWinControllerArray().isEmpty();
      features_->record(QString("login dialog") + (passwordKept ? ", password kept" : "") +
                        (windowsOpen ? ", windows open" : ""));
      delegate_.loginWinController().setPassword(testing::ShellTestCloud::kPassword);
      delegate_.loginWinController().loginButtonAction();
    });
  }
  StatusMenuWindows windows() {
    StatusMenuWindows windows;
    windows.newCloudFileWindow = [steps = features_] { steps->record("newCloudFileWindow"); };
    windows.allSubWindowClose = [steps = features_] {
      const bool running =
          SyncManager::sharedInstance().isRunning() || BackupManager::sharedInstance().isRunning();
      steps->record(running ? "allSubWindowClose, runs going" : "allSubWindowClose");
    };
    return windows;
  }
  QStringList alerts() { return testing::alertKeys(cloud_.alerts()); }

  QApplication& app_ = testing::offscreenApplication();
  testing::ShellTestCloud cloud_{kStorageType};
  const std::shared_ptr<testing::ShellFeatureRecorder> features_ =
      std::make_shared<testing::ShellFeatureRecorder>();
  const std::shared_ptr<DelegateState> state_ = std::make_shared<DelegateState>();
  testing::ScriptedModalSession login_;
  AppDelegate delegate_{features_, true, state_};
  StatusMenuController menu_{state_, std::make_shared<RecordingStatus>(*features_), windows()};
};

// The account set-up after the login dialog also has the preferences rebuild their pages. The
// windows close while the stopped runs still go: the wait for them comes after, before the logout.
QStringList sessionEnd(bool runsStopped = false) {
  return {"stopTimers",        runsStopped ? "allSubWindowClose, runs going" : "allSubWindowClose",
          "account logout",    "updateMenuItem",
          "login dialog",      "updateToolbar",
          "restartTimers",     "updateMenuItem",
          "newCloudFileWindow"};
}

TEST_F(StatusMenuLogoutTest, ALogoutEndsTheSessionAndAsksForTheLoginAgain) {
  ASSERT_TRUE(Server::sharedInstance().loginFlag());
  ASSERT_NE(features_->delegateActions, nullptr);
  for (int i = 0; i < 2; ++i) {
    WinManager::sharedInstance().cloudFileWinControllerArray().append(
        std::make_shared<ListedCloudFileWindow>());
    WinManager::sharedInstance().propertyWinControllerArray().append(
        std::make_shared<ListedPropertyWindow>());
  }
  ThumbnailFileManager::sharedInstance().addList("/Photos/a.jpg$thumb", "a.jpg",
                                                 QDateTime::currentDateTimeUtc());
  scriptLoginDialog();

  menu_.items().logout->trigger();

  EXPECT_EQ(alerts(), QStringList{kLogoutQuestion});
  EXPECT_EQ(features_->calls, sessionEnd());
  EXPECT_TRUE(login_.scriptDone());
  EXPECT_FALSE(ThumbnailFileManager::sharedInstance().isEntry("/Photos/a.jpg$thumb"));
  EXPECT_TRUE(Server::sharedInstance().loginFlag()) << "logged in again";
}

// The login dialog is modal, but the status item still takes clicks: while it shows, the click
// opens no menu and a second logout asks nothing and ends nothing.
TEST_F(StatusMenuLogoutTest, TheLogoutCannotBeEnteredAgainFromItsLoginDialog) {
  bool opened = false;
  login_.then([this, &opened] {
    menu_.menuBarItemClickAction([&opened] { opened = true; });
    menu_.logoutMenuAction();
  });
  scriptLoginDialog();

  menu_.logoutMenuAction();

  EXPECT_FALSE(opened);
  EXPECT_EQ(alerts(), QStringList{kLogoutQuestion});
  EXPECT_EQ(features_->calls, sessionEnd());
  menu_.menuBarItemClickAction([&opened] { opened = true; });
  // Online, the menu opens once the storage use came: asked on the pool, answered on the main
  // queue, which is Qt's event loop here.
  Dispatch::waitForGlobalQueue();
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(opened) << "the click works again once the logout ended";
}

// Each question in turn: "no" keeps the session and what runs; a sync asks once, a backup a
// second time, and the general question only comes when neither ran. Confirmed, the windows close
// first and the cancelled runs end before the account logs out.
TEST_F(StatusMenuLogoutTest, TheQuestionsFollowWhatRuns) {
  const struct {
    const char* what;
    bool sync, backup;
    std::vector<int> answers;
    QStringList alerts;
    bool loggedOut;
  } cases[] = {
      {"nothing runs, no", false, false, {Alerts::kAlternateButton}, {kLogoutQuestion}, false},
      {"a sync, no", true, false, {Alerts::kAlternateButton}, {kSyncQuestion}, false},
      {"both, yes then no",
       true,
       true,
       {Alerts::kDefaultButton, Alerts::kAlternateButton},
       {kSyncQuestion, kBackupQuestion},
       false},
      {"a sync, yes", true, false, {Alerts::kDefaultButton}, {kSyncQuestion}, true},
      {"a backup, yes", false, true, {Alerts::kDefaultButton}, {kBackupQuestion}, true},
      {"both, yes twice",
       true,
       true,
       {Alerts::kDefaultButton, Alerts::kDefaultButton},
       {kSyncQuestion, kBackupQuestion},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<testing::HeldSyncRun> sync;
    std::optional<testing::HeldBackupRun> backup;
    if (c.sync) sync.emplace(kStorageType);
    if (c.backup) backup.emplace();
    for (int answer : c.answers) cloud_.alerts().answerNext(answer);
    if (c.loggedOut) scriptLoginDialog();
    features_->calls.clear();
    const qsizetype before = alerts().size();

    menu_.logoutMenuAction();

    EXPECT_EQ(alerts().mid(before), c.alerts);
    // The held sync, let go while the question is up, finds none of its cloud folders and has the
    // connection checked for it: that is the run's doing, not the logout's.
    QStringList calls = features_->calls;
    calls.removeAll("checkNetworkNow");
    EXPECT_EQ(calls, c.loggedOut ? sessionEnd(c.sync || c.backup) : QStringList());
    EXPECT_EQ(SyncManager::sharedInstance().isRunning(), c.sync && !c.loggedOut);
    if (c.sync) {
      // Stopped and still running, or stopped and ended, which ends the cancel too.
      EXPECT_EQ(SyncManager::sharedInstance().cancelFlag(),
                c.answers.front() == Alerts::kDefaultButton && !c.loggedOut);
    }
    EXPECT_EQ(BackupManager::sharedInstance().isRunning(), c.backup && !c.loggedOut);
    EXPECT_TRUE(login_.scriptDone());
  }
}

// The menu's quit is the delegate's: its confirmation first, then the quit steps and the end of
// the process.
TEST_F(StatusMenuLogoutTest, TheQuitItemRunsTheDelegatesQuit) {
  {
    testing::HeldSyncRun sync(kStorageType);
    cloud_.alerts().answerNext(Alerts::kAlternateButton);
    menu_.items().quit->trigger();
    EXPECT_TRUE(cloud_.exits().empty());
  }
  menu_.items().quit->trigger();
  EXPECT_EQ(alerts(), QStringList{"confirmDialogTitle/syncTerminateConfirmMessage/yes/no"});
  EXPECT_EQ(cloud_.exits(), std::vector<int>{0});
  EXPECT_TRUE(features_->calls.contains("closeWindowsForQuit"));
}

}  // namespace
}  // namespace kc
