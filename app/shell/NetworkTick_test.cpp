// The connectivity check against the fake's probe and storage-server query, and the network tick
// showing its result in every open cloud file window and in the status item.
#include "NetworkTick.h"

#include <gtest/gtest.h>

#include "ConnectivityCheck.h"
#include "QtTestPrinters.h"
#include "testsupport/TimerRig.h"

namespace kc {
namespace {

using fakecloud::AccountFault;
using testing::OnlineStateWindow;
using testing::TimerRig;

TEST(ConnectivityCheckTest, OnlineOnlyWhenTheProbeAnswersAndTheStorageServersAreGiven) {
  // Each failing row breaks just one of the two calls, which shows that either one alone is enough
  // to make the result offline.
  const struct {
    const char* name;
    std::string failingCall;
    std::optional<AccountFault> fault;
    bool online;
  } cases[] = {
      {"answered", "", std::nullopt, true},
      {"wrong body", "/netcheck.txt", AccountFault::Body("{\"status\":1}"), false},
      {"dropped", "/netcheck.txt", AccountFault::Drop(), false},
      {"storage servers refused", "getStorageServerInfo", AccountFault::Status(500), false},
  };
  for (const auto& [name, failingCall, fault, online] : cases) {
    SCOPED_TRACE(name);
    // A fresh rig for each row lets the request counts below be exact.
    TimerRig rig;
    if (fault) rig.web().FailNext(failingCall, *fault);

    EXPECT_EQ(IsOnline(), online);
    EXPECT_EQ(rig.requests("/netcheck.txt"), 1u);
    EXPECT_EQ(rig.requests("getStorageServerInfo"), 1u);  // whatever the probe gave
  }
}

TEST(NetworkTickTest, EveryOpenWindowAndTheStatusItemShowTheResultOfEachTick) {
  TimerRig rig;
  const QList<std::shared_ptr<OnlineStateWindow>> windows = {std::make_shared<OnlineStateWindow>(),
                                                             std::make_shared<OnlineStateWindow>()};
  // The tick is handed no windows, so they are registered with the shared WinManager, where the
  // display update finds them.
  for (const auto& window : windows)
    WinManager::sharedInstance().cloudFileWinControllerArray().append(window);

  // Only the first run gets a fault, so the two runs answer offline and then online.
  rig.web().FailNext("/netcheck.txt", AccountFault::Drop());
  rig.timers->networkTick().run();
  EXPECT_FALSE(rig.state->onlineFlag);
  EXPECT_TRUE(windows[0]->shown.isEmpty());  // the windows change on the main thread only
  rig.drain();
  rig.timers->networkTick().run();
  // The flag is stored inside run() itself, so it is already readable before the drain that
  // updates the windows.
  EXPECT_TRUE(rig.state->onlineFlag);
  rig.drain();

  for (const auto& window : windows) EXPECT_EQ(window->shown, (QList<bool>{false, true}));
  // One tooltip and icon pair per run, not per window: two runs with two windows give two pairs.
  EXPECT_EQ(rig.status->calls(),
            (QStringList{"updateMenuTooltip", "updateMenuIcon", "updateMenuTooltip", "updateMenuIcon"}));
  EXPECT_TRUE(rig.logged("[check network]"));
  EXPECT_TRUE(rig.logged("set online flag off"));
  EXPECT_TRUE(rig.logged("set online flag on"));
}

TEST(NetworkTickTest, NothingIsProbedAfterALogout) {
  TimerRig rig;
  Server::sharedInstance().logout();
  // Cleared after the logout, so that whatever is logged from here on comes from the tick.
  rig.web().ClearLog();

  rig.timers->networkTick().run();

  EXPECT_TRUE(rig.web().Requests().empty());
  // Nothing was posted either: without a session run() stores no state, and with no waiters
  // answerWaiters() returns before its post.
  EXPECT_EQ(rig.drain(), 0);
}

}  // namespace
}  // namespace kc
