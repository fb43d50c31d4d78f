// The timers' schedule and the timers themselves: each one started ticks on its own thread, first
// after its first delay and then periodically, and starting it again changes nothing.
#include "PeriodicTimers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FSEventManager.h"
#include "testsupport/TimerRig.h"

namespace kc {
namespace {

using namespace std::chrono_literals;
using testing::TimerRig;

TEST(TimerScheduleTest, TheProductsFirstTicksAndPeriods) {
  const struct {
    ShellTimer timer;
    std::chrono::seconds firstTick;
    std::chrono::seconds period;
  } expected[] = {
      {ShellTimer::Sync, 1s, 60s},
      {ShellTimer::NetworkCheck, 0s, 600s},
      {ShellTimer::UpdateCheck, 0s, 86'400s},
      {ShellTimer::DailyCheck, 0s, 86'400s},
      {ShellTimer::Backup, 1s, 60s},
  };
  const TimerSchedule schedule;
  for (const auto& [timer, firstTick, period] : expected) {
    SCOPED_TRACE(testing::ShellFeatureRecorder::name(timer).toStdString());
    EXPECT_EQ(schedule.of(timer).firstTick, firstTick);
    EXPECT_EQ(schedule.of(timer).period, period);
  }
  // Offline, the check comes again within seconds and backs off to its usual period.
  EXPECT_EQ(schedule.networkRetry, 5s);
  EXPECT_EQ(schedule.networkPace().firstRetry, 5s);
  EXPECT_EQ(schedule.networkPace().period, 600s);
}

// Waits for the condition, however long the machine takes; the test's own time-out ends a hang.
void waitFor(const std::function<bool()>& condition) {
  while (!condition()) std::this_thread::sleep_for(1ms);
}

TEST(PeriodicTimersTest, AStartedTimerTicksRepeatedlyAndOnlyItself) {
  TimerSchedule schedule;
  schedule.networkCheck = {0ms, 5ms};
  TimerRig rig(schedule);

  rig.timers->start(ShellTimer::NetworkCheck);
  rig.timers->start(ShellTimer::NetworkCheck);
  waitFor([&] { return rig.requests("/netcheck.txt") >= 3; });

  EXPECT_TRUE(rig.timers->isStarted(ShellTimer::NetworkCheck));
  for (const ShellTimer other :
       {ShellTimer::Sync, ShellTimer::UpdateCheck, ShellTimer::DailyCheck, ShellTimer::Backup})
    EXPECT_FALSE(rig.timers->isStarted(other));
  EXPECT_EQ(rig.requests("login"), 0u);  // no daily or sync tick ran
}

TEST(PeriodicTimersTest, TheSyncTimerStartsTheFileSystemWatcherWithIt) {
  TimerRig rig;
  EXPECT_FALSE(FSEventManager::sharedInstance().isRunning());

  rig.timers->start(ShellTimer::Sync);

  EXPECT_TRUE(FSEventManager::sharedInstance().isRunning());
}

// Stopped for the end of a session, no timer counts as started and the watcher is gone; a new
// login starts again what ran, and only that.
TEST(PeriodicTimersTest, StoppedTimersTickNoMoreUntilRestarted) {
  TimerSchedule schedule;
  schedule.networkCheck = {0ms, 5ms};
  TimerRig rig(schedule);
  rig.timers->start(ShellTimer::NetworkCheck);
  rig.timers->start(ShellTimer::Sync);
  waitFor([&] { return rig.requests("/netcheck.txt") >= 1; });

  rig.timers->stopAll();
  EXPECT_FALSE(FSEventManager::sharedInstance().isRunning());
  EXPECT_FALSE(rig.timers->isStarted(ShellTimer::NetworkCheck));
  EXPECT_FALSE(rig.timers->isStarted(ShellTimer::Sync));

  const std::size_t checks = rig.requests("/netcheck.txt");
  rig.timers->restartAll();
  EXPECT_TRUE(FSEventManager::sharedInstance().isRunning());
  EXPECT_TRUE(rig.timers->isStarted(ShellTimer::Sync));
  EXPECT_FALSE(rig.timers->isStarted(ShellTimer::Backup));
  waitFor([&] { return rig.requests("/netcheck.txt") > checks; });
}

// A failed transfer has the connection checked at once, not a period later.
TEST(PeriodicTimersTest, TheNetworkCheckRunsAtOnceWhenAsked) {
  TimerSchedule schedule;
  schedule.networkCheck = {24h, 24h};
  TimerRig rig(schedule);
  rig.timers->start(ShellTimer::NetworkCheck);
  rig.timers->checkNetworkNow();
  waitFor([&] { return rig.requests("/netcheck.txt") >= 1; });
}

// After an outage the check comes again after the first retry, then after twice the last wait each
// time (three failed checks: at least 20 + 40 + 80 ms), not a whole period later; the service back,
// the program shows online.
TEST(PeriodicTimersTest, OfflineTheNetworkCheckRetriesSoonWithABackOff) {
  TimerSchedule schedule;
  schedule.networkCheck = {0ms, 24h};
  schedule.networkRetry = 20ms;
  TimerRig rig(schedule);
  rig.web().FailNext("/netcheck.txt", fakecloud::AccountFault::Drop(), 3);
  const auto start = std::chrono::steady_clock::now();

  rig.timers->start(ShellTimer::NetworkCheck);
  waitFor([&] { return rig.requests("/netcheck.txt") >= 4 && rig.state->onlineFlag; });

  const auto outage = std::chrono::steady_clock::now() - start;
  EXPECT_GE(outage, 140ms);
  EXPECT_LT(outage, 30s);
  EXPECT_EQ(rig.requests("/netcheck.txt"), 4u);
  EXPECT_TRUE(rig.logged("set online flag off"));
  EXPECT_TRUE(rig.logged("set online flag on"));
}

// Asked while offline (a command waiting for it), the check runs at once, however long the wait
// to the next retry, and answers on the main thread once the result is stored; with the timer
// stopped the answer is "offline" without a check.
TEST(PeriodicTimersTest, AskedWhileOfflineTheNetworkCheckRunsAtOnceAndAnswers) {
  TimerSchedule schedule;
  schedule.networkCheck = {24h, 24h};
  schedule.networkRetry = 1h;
  TimerRig rig(schedule);
  rig.web().FailNext("/netcheck.txt", fakecloud::AccountFault::Drop());
  rig.timers->networkTick().run();
  ASSERT_FALSE(rig.state->onlineFlag);
  rig.drain();
  QList<bool> answers;
  const auto record = [&answers](bool online) { answers.append(online); };

  rig.timers->checkNetworkNow(record);
  EXPECT_EQ(rig.drain(), 1);
  EXPECT_EQ(answers, QList<bool>{false});
  EXPECT_EQ(rig.requests("/netcheck.txt"), 1u);

  rig.timers->start(ShellTimer::NetworkCheck);
  rig.timers->checkNetworkNow(record);
  waitFor([&] {
    rig.drain();
    return answers.size() == 2;
  });

  EXPECT_EQ(answers, (QList<bool>{false, true}));
  EXPECT_TRUE(rig.state->onlineFlag);
  EXPECT_EQ(rig.requests("/netcheck.txt"), 2u);
}

}  // namespace
}  // namespace kc
