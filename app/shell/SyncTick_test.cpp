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

// A mistyped password stops the sync as every failed login does; once the right one is in, the
// next tick starts the sync as if the first had been right, and the status item says it ran.
TEST(SyncTickTest, AWrongPasswordThenTheRightOneLeavesTheSyncToTheNextTick) {
  TimerRig rig;
  setSyncDefaults(true, 60);
  rig.rig.typeAndLogIn(testing::ShellTestCloud::kLoginID, "wrong");
  rig.rig.typeAndLogIn();
  ASSERT_TRUE(rig.rig.setup.loginWithAuto(false));
  Dispatch::waitForGlobalQueue();
  ASSERT_TRUE(rig.logged("begin cancel"));
  const std::size_t syncsBefore = rig.requests("getExtensionInfo");

  rig.timers->syncTick().run();
  TimerRig::waitForSync();

  EXPECT_EQ(rig.requests("getExtensionInfo"), syncsBefore + 1);
  EXPECT_FALSE(SyncManager::sharedInstance().cancelFlag());
  EXPECT_EQ(rig.state->syncMode, 3) << "finished, not stopped";
}

}  // namespace
}  // namespace kc
