// How the sync, daily and backup ticks read the result of their re-login, scripted at the fake
// service, and the short outage: a login that did not reach the service leaves the ticks working
// for the session, the network tick shows offline and then online again, and the next sync tick
// logs in again and syncs. A logout by the user ends that.
#include "PeriodicLogin.h"

#include <gtest/gtest.h>

#include <QFile>
#include <thread>

#include "ProcessExit.h"
#include "QtTestPrinters.h"
#include "testsupport/TimerRig.h"

namespace kc {
namespace {

using fakecloud::AccountFault;
using testing::TimerRig;

enum class Tick { Sync, Daily, Backup };

const char* nameOf(Tick tick) {
  switch (tick) {
    case Tick::Sync:
      return "sync";
    case Tick::Daily:
      return "daily";
    case Tick::Backup:
      break;
  }
  return "backup";
}

// Runs the tick at a moment when its next step is the re-login.
void runDueTick(TimerRig& rig, Tick tick) {
  switch (tick) {
    case Tick::Sync:
      UserDefaults::standardUserDefaults().setBool(false, "syncStartAtLaunch");
      UserDefaults::standardUserDefaults().setInteger(60, "syncInterval");
      rig.timers->syncTick().run();
      rig.clock.advanceSeconds(3'601);
      rig.timers->syncTick().run();
      TimerRig::waitForSync();
      return;
    case Tick::Daily:
      rig.timers->dailyCheck().run();
      return;
    case Tick::Backup:
      UserDefaults::standardUserDefaults().setObject(rig.clock.now().addDays(-2), "lastBackupDate");
      rig.timers->backupTick().run();
      return;
  }
}

// Whether the tick went on to its work after the login.
bool wentOn(TimerRig& rig, Tick tick) {
  switch (tick) {
    case Tick::Sync:
      return rig.requests("getExtensionInfo") > 0;
    case Tick::Daily:
      return rig.requests("pollingMessage") > 0;
    case Tick::Backup:
      break;
  }
  return !rig.backups->claimHeld.isEmpty();
}

TEST(PeriodicLoginTest, EachTickReadsItsReloginResult) {
  const QString fatal = "errorDialogTitle/fatalErrorMessage/ok";
  const struct {
    const char* result;
    std::optional<AccountFault> fault;
    bool goesOn;
    bool fatal;
    bool sessionLeft;  // whether a later tick still works for the session
  } results[] = {
      {"1", std::nullopt, true, false, true},
      {"124", AccountFault::Status(124), false, false, false},
      {"-999", AccountFault::Drop(), false, false, true},
      {"-997", AccountFault::Status(-997), false, false, true},
      {"other", AccountFault::Status(4), false, true, false},
  };
  for (const Tick tick : {Tick::Sync, Tick::Daily, Tick::Backup}) {
    for (const auto& [result, fault, goesOn, isFatal, sessionLeft] : results) {
      SCOPED_TRACE(::testing::Message() << nameOf(tick) << " tick, login " << result);
      TimerRig rig;
      if (fault) rig.web().FailNext("login", *fault);

      runDueTick(rig, tick);

      EXPECT_EQ(rig.requests("login"), 1u);
      EXPECT_EQ(wentOn(rig, tick), goesOn);
      EXPECT_EQ(rig.alerts(), isFatal ? QStringList{fatal} : QStringList{});
      EXPECT_EQ(rig.exits(), isFatal ? std::vector<int>{-1} : std::vector<int>{});
      EXPECT_EQ(rig.logged("Use Other Devcie"), std::string(result) == "124");
      EXPECT_EQ(rig.timers->login().isActive(), sessionLeft);
      std::lock_guard lock(BackupManager::sharedInstance().backupLock());
      EXPECT_FALSE(BackupManager::sharedInstance().inBackupFlag());
    }
  }
}

// On a timer's thread the fatal end shows its alert and ends the process on the main thread.
TEST(PeriodicLoginTest, AFatalEndFromATimerThreadShowsItsAlertAndExitsOnTheMainThread) {
  struct MainThreadAlerts : Alerts {
    int runModal(const AlertRequest& request) override {
      shown.append(request.messageKey + (Dispatch::isMainThread() ? " on the main thread" : " elsewhere"));
      return kDefaultButton;
    }
    QStringList shown;
  };
  QStringList exits;  // main thread
  TimerRig rig;
  auto alerts = std::make_shared<MainThreadAlerts>();
  Alerts::setCurrent(alerts);
  ProcessExit::setHook([&exits](int status) {
    exits.append(QString::number(status) + (Dispatch::isMainThread() ? " on the main thread" : " elsewhere"));
  });
  rig.web().FailNext("login", AccountFault::Status(4));

  std::thread timerThread([&] { rig.timers->dailyCheck().run(); });
  ASSERT_TRUE(rig.rig.cloud.mainQueue().drainUntil([&] { return !alerts->shown.isEmpty(); },
                                                   std::chrono::minutes(1)));
  timerThread.join();

  EXPECT_EQ(alerts->shown, QStringList{"fatalErrorMessage on the main thread"});
  EXPECT_EQ(exits, QStringList{"-1 on the main thread"});
  EXPECT_EQ(rig.requests("pollingMessage"), 0u);
}

class OutageTest : public ::testing::Test {
 protected:
  OutageTest() {
    UserDefaults::standardUserDefaults().setBool(false, "syncStartAtLaunch");
    UserDefaults::standardUserDefaults().setInteger(60, "syncInterval");
    WinManager::sharedInstance().cloudFileWinControllerArray().append(window_);
    rig_.timers->syncTick().run();
  }

  // The next sync tick is due, and its login and the probe of the network tick fail.
  void loseTheService() {
    rig_.clock.advanceSeconds(3'601);
    rig_.web().FailNext("login", AccountFault::Drop());
    rig_.web().FailNext("/netcheck.txt", AccountFault::Drop());
    rig_.timers->syncTick().run();
  }
  void networkTick() {
    rig_.timers->networkTick().run();
    rig_.drain();
  }
  // A file that reached the cloud's Sync folder from elsewhere.
  void putInCloudSync(const QString& name) {
    const QString local = rig_.rig.cloud.homePath(name);
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("from another device");
    file.close();
    const std::shared_ptr<Storage> storage = Storage::storage();
    storage->uploadFromLocalPath(local, "/Sync/" + name, QDateTime(), false, "overwrite", {});
    ASSERT_EQ(storage->error(), std::nullopt);
    QFile::remove(local);
  }

  // The next sync tick logs in again and syncs what reached the cloud during the outage.
  void expectTheNextSyncTickSyncs() {
    putInCloudSync("meanwhile.txt");
    rig_.clock.advanceSeconds(60);
    rig_.timers->syncTick().run();
    TimerRig::waitForSync();

    EXPECT_EQ(rig_.requests("login"), 2u);
    EXPECT_TRUE(Server::sharedInstance().loginFlag());
    EXPECT_TRUE(QFile::exists(rig_.rig.cloud.homePath("Sync/meanwhile.txt")));
    EXPECT_TRUE(rig_.alerts().isEmpty());
    EXPECT_TRUE(rig_.exits().empty());
  }

  TimerRig rig_;
  std::shared_ptr<testing::OnlineStateWindow> window_ = std::make_shared<testing::OnlineStateWindow>();
};

TEST_F(OutageTest, AShortOutageEndsWithTheSyncRunningAgain) {
  loseTheService();
  EXPECT_FALSE(Server::sharedInstance().loginFlag());
  EXPECT_TRUE(rig_.logged("begin cancel"));  // the failed login stopped the sync
  EXPECT_TRUE(rig_.alerts().isEmpty());

  networkTick();
  EXPECT_FALSE(rig_.state->onlineFlag);
  networkTick();
  EXPECT_TRUE(rig_.state->onlineFlag);
  EXPECT_EQ(window_->shown, (QList<bool>{false, true}));

  expectTheNextSyncTickSyncs();
}

// The service came back, but the last network tick still said offline: the login shows online
// before the sync starts, which would otherwise stop at once.
TEST_F(OutageTest, TheSyncTickEndsTheOutageBeforeTheNetworkTickDoes) {
  loseTheService();
  networkTick();
  ASSERT_FALSE(rig_.state->onlineFlag);

  expectTheNextSyncTickSyncs();
  EXPECT_TRUE(rig_.state->onlineFlag);
  rig_.drain();
  EXPECT_EQ(window_->shown, (QList<bool>{false, true}));
  EXPECT_TRUE(rig_.status->calls().endsWith("updateMenuIcon"));
}

// The daily and backup ticks end the outage as well; the update tick never depended on the login.
TEST_F(OutageTest, TheDailyOrBackupTickLogsInAgainToo) {
  for (const Tick tick : {Tick::Daily, Tick::Backup}) {
    SCOPED_TRACE(nameOf(tick));
    loseTheService();
    ASSERT_TRUE(rig_.timers->login().isInterrupted());

    if (tick == Tick::Daily)
      rig_.timers->dailyCheck().run();
    else
      rig_.timers->backupTick().run();  // no backup yet: it starts at once, after the login

    EXPECT_TRUE(Server::sharedInstance().loginFlag());
    EXPECT_FALSE(rig_.timers->login().isInterrupted());
    EXPECT_TRUE(wentOn(rig_, tick));
  }
}

// A logout that lands between a tick's check of the session and its login.
TEST_F(OutageTest, ALoginAfterALogoutSendsNothingAndEndsTheSession) {
  loseTheService();
  Server::sharedInstance().logout();
  rig_.web().ClearLog();

  EXPECT_EQ(rig_.timers->login().relogin(), PeriodicLogin::Result::LoggedOut);

  EXPECT_TRUE(rig_.web().Requests().empty());
  EXPECT_FALSE(Server::sharedInstance().loginFlag());
  EXPECT_FALSE(rig_.timers->login().isActive());
  EXPECT_TRUE(rig_.alerts().isEmpty());
  EXPECT_TRUE(rig_.exits().empty());
}

TEST_F(OutageTest, ALogoutDuringTheOutageLeavesEveryTickIdle) {
  loseTheService();
  Server::sharedInstance().logout();
  rig_.web().ClearLog();

  rig_.clock.advanceSeconds(86'400);
  rig_.timers->syncTick().run();
  rig_.timers->dailyCheck().run();
  rig_.timers->backupTick().run();
  rig_.timers->networkTick().run();
  TimerRig::waitForSync();

  EXPECT_TRUE(rig_.web().Requests().empty());
  EXPECT_FALSE(rig_.timers->login().isActive());
}

}  // namespace
}  // namespace kc
