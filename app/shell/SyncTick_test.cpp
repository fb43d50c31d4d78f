// The sync tick against the fake service with a clock the test sets: the first tick, the
// interval, and a sync still running when the next one falls due. Each sync start shows as the
// run's extension query, each re-login as a login request.
#include "SyncTick.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"
#include "testsupport/HeldRuns.h"
#include "testsupport/TimerRig.h"

namespace kc {
namespace {

using testing::TimerRig;

void setSyncDefaults(bool startAtLaunch, qint64 intervalMinutes) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(startAtLaunch, "syncStartAtLaunch");
  defaults.setInteger(intervalMinutes, "syncInterval");
}

TEST(SyncTickTest, TheFirstTickSyncsOnlyWhenAskedAtLaunchAndNeverLogsIn) {
  for (const bool startAtLaunch : {true, false}) {
    SCOPED_TRACE(startAtLaunch);
    TimerRig rig;
    setSyncDefaults(startAtLaunch, 60);

    rig.timers->syncTick().run();
    TimerRig::waitForSync();

    EXPECT_EQ(rig.requests("getExtensionInfo"), startAtLaunch ? 1u : 0u);
    EXPECT_EQ(rig.requests("login"), 0u);
  }
}

TEST(SyncTickTest, ALaterTickLogsInAndSyncsOnlyOnceTheIntervalHasPassed) {
  const struct {
    qint64 intervalMinutes;
    qint64 secondsLater;
    bool syncs;
  } cases[] = {
      {0, 10 * 86'400, false},  // no periodic sync at all
      {60, 3'600, false},       // due only after the interval, not at it
      {60, 3'601, true},       {90, 3'601, false}, {90, 5'401, true},
  };
  for (const auto& [intervalMinutes, secondsLater, syncs] : cases) {
    SCOPED_TRACE(::testing::Message() << intervalMinutes << " min, " << secondsLater << " s later");
    TimerRig rig;
    setSyncDefaults(false, intervalMinutes);
    rig.timers->syncTick().run();

    rig.clock.advanceSeconds(secondsLater);
    rig.timers->syncTick().run();
    TimerRig::waitForSync();

    EXPECT_EQ(rig.requests("login"), syncs ? 1u : 0u);
    EXPECT_EQ(rig.requests("getExtensionInfo"), syncs ? 1u : 0u);
  }
}

// The interval counts from the last start the tick made: a sync still running when the next is
// due starts none, and the first tick after it ended does.
TEST(SyncTickTest, ASyncRunningWhenTheNextFallsDueIsFollowedAtTheFirstTickAfterItEnds) {
  TimerRig rig;
  setSyncDefaults(false, 60);
  rig.timers->syncTick().run();
  rig.clock.advanceSeconds(3'601);
  {
    testing::HeldSyncRun running(TimerRig::kStorageType);
    rig.timers->syncTick().run();
    EXPECT_EQ(rig.requests("login"), 0u);
  }
  const std::size_t syncsBefore = rig.requests("getExtensionInfo");

  rig.clock.advanceSeconds(60);
  rig.timers->syncTick().run();
  TimerRig::waitForSync();

  EXPECT_EQ(rig.requests("login"), 1u);
  EXPECT_EQ(rig.requests("getExtensionInfo"), syncsBefore + 1);
}

// A sync the user stopped stays stopped until the user or a change of the folders starts one,
// also when another tick's login meets an outage meanwhile.
TEST(SyncTickTest, ASyncTheUserStoppedIsNotStartedAgainByTheTick) {
  enum class Outage { None, AtTheDailyTick, AtTheBackupTick };
  const struct {
    const char* name;
    Outage outage;
  } cases[] = {{"no outage", Outage::None},
               {"outage at the daily tick", Outage::AtTheDailyTick},
               {"outage at the backup tick", Outage::AtTheBackupTick}};
  for (const auto& [name, outage] : cases) {
    SCOPED_TRACE(name);
    TimerRig rig;
    setSyncDefaults(false, 60);
    rig.timers->syncTick().run();
    SyncManager::sharedInstance().cancel();

    if (outage != Outage::None) rig.web().FailNext("login", fakecloud::AccountFault::Drop());
    if (outage == Outage::AtTheDailyTick) rig.timers->dailyCheck().run();
    if (outage == Outage::AtTheBackupTick) {
      UserDefaults::standardUserDefaults().setObject(rig.clock.now().addDays(-2), "lastBackupDate");
      rig.timers->backupTick().run();
    }
    const std::size_t logins = rig.requests("login");
    ASSERT_EQ(logins, outage == Outage::None ? 0u : 1u);

    rig.clock.advanceSeconds(3'601);
    rig.timers->syncTick().run();
    TimerRig::waitForSync();

    EXPECT_EQ(rig.requests("login"), logins);
    EXPECT_EQ(rig.requests("getExtensionInfo"), 0u);
  }
}

}  // namespace
}  // namespace kc
