// The update tick: the check runs on the tick's own thread, nothing on the main queue, unless one
// runs already; it does not depend on the login.
#include "UpdateTick.h"

#include <gtest/gtest.h>

#include "AppLog.h"
#include "Dispatch.h"
#include "testsupport/TimerRig.h"

namespace kc {
namespace {

TEST(UpdateTickTest, ChecksOnItsOwnThreadUnlessACheckRuns) {
  const struct {
    bool running;
    bool updateFound;
    int checks;
    bool logsRunning;
    bool logsStart;
  } cases[] = {
      {true, true, 0, true, false},
      {false, false, 1, false, false},
      {false, true, 1, false, true},
  };
  for (const auto& [running, updateFound, checks, logsRunning, logsStart] : cases) {
    SCOPED_TRACE(::testing::Message() << running << updateFound);
    auto mainQueue = std::make_shared<ManualMainQueue>();
    Dispatch::setMainQueue(mainQueue);
    AppLog::Capture log;
    auto state = std::make_shared<DelegateState>();
    state->updateStatus = running;
    auto update = std::make_shared<testing::ScriptedClientUpdate>();
    update->answer = updateFound;
    UpdateTick tick(state, update);

    tick.run();

    EXPECT_EQ(mainQueue->pending(), 0);
    EXPECT_EQ(update->checks, checks);
    EXPECT_EQ(state->updateStatus, running);
    EXPECT_EQ(log.contains("running update"), logsRunning);
    EXPECT_EQ(log.contains("start update"), logsStart);
    Dispatch::setMainQueue(nullptr);
  }
}

}  // namespace
}  // namespace kc
