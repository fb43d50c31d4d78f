// The status item and its menu around an outage, through the real network timer and the real
// folder sync on the fake service: a Resume Sync pressed while the last check still says offline
// waits for a new check and syncs when that finds the service; a press while the service is down
// but not yet noticed has the connection checked and tells the user why nothing synced. The
// status item's menu opens offline at once, fills in the storage use once the service answered,
// and while the service stays away keeps its own items in reach and refuses its network items.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <chrono>
#include <thread>

#include "DelegateActions.h"
#include "OnlineGuard.h"
#include "QtTestPrinters.h"
#include "StatusMenu.h"
#include "SyncManager.h"
#include "SyncStatusWinController.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/TimerRig.h"

namespace kc {
namespace {

using namespace std::chrono_literals;
using fakecloud::AccountFault;

const QString kOffline = "errorDialogTitle/offlineErrorMessage/ok";

QString text(const char* key) { return Bundle::mainBundle().localizedString(key); }

TimerSchedule slowChecks() {
  TimerSchedule schedule;
  schedule.networkCheck = {24h, 24h};
  schedule.networkRetry = 1h;
  return schedule;
}

// The menu over the timers of a logged-in account, wired as the application wires them: a refusal
// offline and a failed sync request have the network timer check at once.
class StatusMenuResumeSyncTest : public ::testing::Test {
 protected:
  StatusMenuResumeSyncTest() {
    setOfflineRecheck([this](OnlineAnswer answered) { rig_.timers->checkNetworkNow(std::move(answered)); });
    auto shell = std::make_shared<DelegateSyncHooks>(rig_.state, rig_.status, [this] {
      Dispatch::mainAsync([this] { rig_.timers->checkNetworkNow({}); });
    });
    SyncManager::sharedInstance().setHooks({.shell = shell, .statusWindow = statusWindow_});
    rig_.timers->start(ShellTimer::NetworkCheck);
  }
  ~StatusMenuResumeSyncTest() override {
    setOfflineRecheck({});
    Dispatch::waitForGlobalQueue();
    SyncManager::sharedInstance().setHooks({});
  }
  // Runs what comes to the main queue until the condition holds.
  void drainUntil(const std::function<bool()>& condition) {
    for (rig_.drain(); !condition(); rig_.drain()) std::this_thread::sleep_for(1ms);
  }
  // The last check found the service unreachable.
  void outage() {
    rig_.web().FailNext("/netcheck.txt", AccountFault::Drop());
    rig_.timers->networkTick().run();
    rig_.drain();
    ASSERT_FALSE(rig_.state->onlineFlag);
  }
  void pressResumeSync() { menu_.items().stopResumeSync->trigger(); }
  bool syncStarted() { return rig_.logged("[sync start]"); }

  // The status item's click: whether the menu was asked to open before the click returned.
  bool clickOpensAtOnce() {
    bool opened = false;
    menu_.menuBarItemClickAction([&opened] { opened = true; });
    return opened;
  }
  StatusMenuWindows windows() {
    StatusMenuWindows windows;
    windows.showPreferences = [this] { shown_.append("preferences"); };
    windows.syncStatus = statusWindow_;
    return windows;
  }

  struct RecordingQuit : DelegateActions {
    bool terminate() override {
      ++quits;
      return false;
    }
    void stopStartingWork() override {}
    void resumeStartingWork() override {}
    void waitForCancelledWork() override {}
    void logout() override {}
    bool loginWithAuto(bool) override { return true; }
    int quits = 0;
  };

  QApplication& app_ = testing::offscreenApplication();
  testing::TimerRig rig_{slowChecks()};
  const std::shared_ptr<SyncStatusWinController> statusWindow_ = std::make_shared<SyncStatusWinController>();
  QStringList shown_;
  StatusMenuController menu_{rig_.state, rig_.status, windows()};
};

// The service is back: the press that asked for the check syncs, and no offline alert shows.
TEST_F(StatusMenuResumeSyncTest, APressAfterAnOutageSyncsOnceTheCheckFindsTheService) {
  outage();
  const std::size_t checks = rig_.requests("/netcheck.txt");

  pressResumeSync();
  EXPECT_FALSE(syncStarted()) << "not before the check has answered";
  drainUntil([&] { return rig_.requests("getExtensionInfo") >= 1; });
  testing::TimerRig::waitForSync();
  rig_.drain();

  EXPECT_EQ(rig_.requests("/netcheck.txt"), checks + 1);
  EXPECT_TRUE(rig_.state->onlineFlag);
  EXPECT_TRUE(syncStarted());
  EXPECT_EQ(rig_.alerts(), QStringList());
  EXPECT_FALSE(rig_.logged("[M-99998]offline"));
}

// The service is still out of reach: the press is refused once the check says so, nothing syncs.
TEST_F(StatusMenuResumeSyncTest, APressWhileTheServiceStaysAwayIsRefusedAfterTheCheck) {
  outage();
  rig_.web().FailNext("/netcheck.txt", AccountFault::Drop());

  pressResumeSync();
  EXPECT_EQ(rig_.alerts(), QStringList()) << "not before the check has answered";
  drainUntil([&] { return !rig_.alerts().isEmpty(); });
  Dispatch::waitForGlobalQueue();

  EXPECT_EQ(rig_.alerts(), QStringList{kOffline});
  EXPECT_FALSE(rig_.state->onlineFlag);
  EXPECT_FALSE(syncStarted());
  EXPECT_EQ(rig_.requests("getExtensionInfo"), 0u);
}

// Online by the last check, but the service went down since: the sync's first request fails, the
// connection is checked (the status turns offline), and the status item, its balloon and the sync
// status window say that the sync did not run, and why.
TEST_F(StatusMenuResumeSyncTest, AFailedFirstRequestHasTheConnectionCheckedAndTheUserTold) {
  ASSERT_TRUE(rig_.state->onlineFlag);
  const std::size_t checks = rig_.requests("/netcheck.txt");
  rig_.web().FailNext("getExtensionInfo", AccountFault::Drop());
  rig_.web().FailNext("/netcheck.txt", AccountFault::Drop());

  pressResumeSync();
  drainUntil([&] { return rig_.requests("/netcheck.txt") > checks && !rig_.state->onlineFlag; });
  testing::TimerRig::waitForSync();
  rig_.drain();

  EXPECT_TRUE(rig_.logged("Failed:Server::extensionInfo[err="));
  EXPECT_FALSE(SyncManager::sharedInstance().isRunning());
  EXPECT_TRUE(SyncManager::sharedInstance().errorFlag());
  EXPECT_EQ(rig_.state->syncMode, 4);
  EXPECT_TRUE(rig_.status->calls().contains("showDeskTopMessage " + text("appTitleTooltipMessage") + "/" +
                                            text("syncErrorBalloonMessage")));
  const SyncStatusDisplay& shown = statusWindow_->display();
  EXPECT_TRUE(shown.stateWarning);
  EXPECT_TRUE(shown.stateText.startsWith("The sync could not start: ")) << shown.stateText.toStdString();
  EXPECT_GT(shown.stateText.size(), QString("The sync could not start: ").size());
  EXPECT_EQ(rig_.alerts(), QStringList());
}

// Already known to be offline, a start that fails is not told again: the status shows offline.
TEST_F(StatusMenuResumeSyncTest, AFailedFirstRequestWhileKnownOfflineIsNotToldAgain) {
  outage();
  rig_.web().FailNext("getExtensionInfo", AccountFault::Drop());

  SyncManager::sharedInstance().sync();
  testing::TimerRig::waitForSync();
  rig_.drain();

  EXPECT_TRUE(rig_.logged("Failed:Server::extensionInfo[err="));
  EXPECT_FALSE(SyncManager::sharedInstance().errorFlag());
  EXPECT_FALSE(statusWindow_->display().stateWarning);
}

// The service is back: a click on the status item opens its menu at once, with no alert, and the
// check it asked for brings the storage use into it.
TEST_F(StatusMenuResumeSyncTest, AClickAfterAnOutageOpensTheMenuAndTheStorageUseFollows) {
  outage();
  const std::size_t checks = rig_.requests("/netcheck.txt");
  QAction* usedAmount = menu_.items().usedAmount;

  EXPECT_TRUE(clickOpensAtOnce());
  EXPECT_EQ(usedAmount->text(), "--");
  drainUntil([&] { return rig_.state->onlineFlag.load(); });
  // The check's answer, then the storage query it asked for.
  for (int round = 0; round < 2; ++round) {
    Dispatch::waitForGlobalQueue();
    rig_.drain();
  }

  EXPECT_EQ(rig_.requests("/netcheck.txt"), checks + 1);
  EXPECT_TRUE(rig_.state->onlineFlag);
  EXPECT_TRUE(usedAmount->text().contains("GB")) << usedAmount->text().toStdString();
  EXPECT_EQ(rig_.alerts(), QStringList());
}

// The service stays away: the menu still opens, quit, preferences and sync status work, and each
// network item has the connection checked and refuses with the offline alert.
TEST_F(StatusMenuResumeSyncTest, WhileTheServiceStaysAwayTheMenuOpensAndOnlyItsNetworkItemsRefuse) {
  const auto quit = std::make_shared<RecordingQuit>();
  menu_.setDelegateActions(quit);
  outage();
  rig_.web().FailNext("/netcheck.txt", AccountFault::Drop(), 100);
  const std::size_t checks = rig_.requests("/netcheck.txt");

  EXPECT_TRUE(clickOpensAtOnce());
  drainUntil([&] { return rig_.requests("/netcheck.txt") > checks; });
  Dispatch::waitForGlobalQueue();
  rig_.drain();
  EXPECT_EQ(menu_.items().usedAmount->text(), "--");
  EXPECT_EQ(rig_.alerts(), QStringList()) << "the click itself is not refused";

  const StatusMenuItems& items = menu_.items();
  items.preference->trigger();
  items.syncStatus->trigger();
  items.quit->trigger();
  EXPECT_EQ(shown_, QStringList{"preferences"});
  EXPECT_TRUE(statusWindow_->view().visible);
  EXPECT_EQ(quit->quits, 1);
  EXPECT_EQ(rig_.alerts(), QStringList());

  qsizetype refusals = 0;
  for (QAction* command :
       {items.message, items.deviceInfo, items.openUserSite, items.browseBackup, items.importBackup,
        items.checkUpdate, items.help, items.agreement, items.stopResumeSync}) {
    SCOPED_TRACE(command->text().toStdString());
    command->trigger();
    ++refusals;
    drainUntil([&] { return rig_.alerts().size() == refusals; });
    EXPECT_EQ(rig_.alerts().last(), kOffline);
  }
  // Asks that come while a check is under way share its answer.
  EXPECT_GT(rig_.requests("/netcheck.txt"), checks + 1);
  EXPECT_FALSE(rig_.state->onlineFlag);
  EXPECT_FALSE(syncStarted());
}

}  // namespace
}  // namespace kc
