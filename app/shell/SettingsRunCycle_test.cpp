// The settings runs' shared life cycle on Qt's main queue: running and the record's mark from the
// start until the work's end, the window up around the work, one run at a time, and the stops of a
// user's Stop and of a quit.
#include "SettingsRunCycle.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <atomic>
#include <thread>

#include "Dispatch.h"
#include "ModalRun.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

class SettingsRunCycleTest : public ::testing::Test {
 protected:
  SettingsRunCycleTest() : previousQueue_(Dispatch::mainQueue()) {
    testing::offscreenApplication();
    Dispatch::setMainQueue(nullptr);
    cycle_.setRunningWork(record_);
  }
  ~SettingsRunCycleTest() override { Dispatch::setMainQueue(previousQueue_); }

  // Waits on the worker until the main thread has set `flag`.
  static void waitFor(const std::atomic<bool>& flag) {
    while (!flag) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  const std::shared_ptr<MainQueue> previousQueue_;
  const std::shared_ptr<RunningWork> record_ = RunningWork::make();
  SettingsRunCycle cycle_{WorkKind::Import};
};

TEST_F(SettingsRunCycleTest, RunsTheWorkUnderTheWindowAndMarksItUntilItsEnd) {
  QStringList seen;
  std::atomic<bool> markedInWork{false};
  const bool ran = cycle_.run({.name = "import",
                               .shown = {.titleText = "Downloading", .busy = true},
                               .work =
                                   [&](const std::shared_ptr<ModalRun>& modal) {
                                     markedInWork = record_->isRunning(WorkKind::Import);
                                     modal->post([&] { seen << "posted"; });
                                   },
                               .windowUp =
                                   [&] {
                                     seen << QString("up %1 visible=%2 running=%3")
                                                 .arg(cycle_.progress()->display().titleText)
                                                 .arg(int(cycle_.progress()->view().visible))
                                                 .arg(int(cycle_.running()));
                                   }});

  EXPECT_TRUE(ran);
  EXPECT_TRUE(markedInWork);
  EXPECT_EQ(seen, QStringList({"up Downloading visible=1 running=1", "posted"}));
  EXPECT_FALSE(cycle_.running());
  EXPECT_FALSE(record_->isRunning(WorkKind::Import));
  EXPECT_FALSE(cycle_.progress()->view().visible);
}

// A second run while one holds the window (the first's loop turns, a click may start another)
// runs nothing, leaves no mark and leaves the first's window as it is.
TEST_F(SettingsRunCycleTest, ASecondRunWhileOneHoldsTheWindowIsRefused) {
  bool secondRan = true;
  bool secondWorked = false;
  bool firstStillMarked = false;
  std::atomic<bool> tried{false};
  cycle_.run(
      {.name = "first", .shown = {.titleText = "First"}, .work = [&](const std::shared_ptr<ModalRun>& modal) {
         modal->post([&] {
           secondRan = cycle_.run({.name = "second",
                                   .shown = {.titleText = "Second"},
                                   .work = [&](const std::shared_ptr<ModalRun>&) { secondWorked = true; }});
           EXPECT_EQ(cycle_.progress()->display().titleText, "First");
           firstStillMarked = cycle_.running() && record_->isRunning(WorkKind::Import);
           tried = true;
         });
         waitFor(tried);
       }});

  EXPECT_FALSE(secondRan);
  EXPECT_FALSE(secondWorked);
  EXPECT_TRUE(firstStillMarked);
  EXPECT_FALSE(record_->isRunning(WorkKind::Import));
}

// The window's Stop calls `stop` alone; a quit calls `stop` and then `quit`; either way the
// work's end comes after. Without a run a quit calls nothing.
TEST_F(SettingsRunCycleTest, AUserStopAndAQuitCallTheirStops) {
  struct Case {
    const char* name;
    std::function<void(SettingsRunCycle&)> stopIt;
    QStringList calls;
  };
  const Case cases[] = {
      {"user", [](SettingsRunCycle& cycle) { cycle.progress()->cancelAction(); }, {"stop", "end"}},
      {"quit", [](SettingsRunCycle& cycle) { cycle.stopForQuit(); }, {"stop", "quit", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList calls;
    std::atomic<bool> stopped{false};
    cycle_.stopForQuit();
    EXPECT_TRUE(cycle_.run({.name = c.name,
                            .work =
                                [&](const std::shared_ptr<ModalRun>& modal) {
                                  modal->post([&] { c.stopIt(cycle_); });
                                  waitFor(stopped);
                                },
                            .stop =
                                [&] {
                                  calls << "stop";
                                  stopped = true;
                                },
                            .quit = [&] { calls << "quit"; }}));
    calls << "end";
    EXPECT_EQ(calls, c.calls);
  }
}

}  // namespace
}  // namespace kc
