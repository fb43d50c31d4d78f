// The modal runner on Qt's main queue: the window it puts up, a loop that ends when the worker's
// end has come back (after the updates the worker posted), one cancel per run, and handlers that
// arrive after the run closed.
#include "ModalRun.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <thread>

#include "Bundle.h"
#include "Dispatch.h"
#include "ProgressWinController.h"
#include "TestEnvironment.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

class ModalRunTest : public ::testing::Test {
 protected:
  ModalRunTest() : previousQueue_(Dispatch::mainQueue()) {
    testing::offscreenApplication();
    Dispatch::setMainQueue(nullptr);
    ProgressWinController::resetSharedInstance();
  }
  ~ModalRunTest() override {
    ProgressWinController::resetSharedInstance();
    Bundle::resetMainBundle();
    Dispatch::setMainQueue(previousQueue_);
  }
  static ProgressWinController& window() { return ProgressWinController::sharedInstance(); }

  const std::shared_ptr<MainQueue> previousQueue_;
  testing::ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
};

TEST_F(ModalRunTest, OpensBusyWithThePreparationTextAndClosesOnce) {
  window().beginRun({});
  window().setProceeded("2 / 3");
  window().setProgress(40);
  window().endRun();

  const std::shared_ptr<ModalRun> run = ModalRun::open("Upload");
  ProgressDisplay opened;
  opened.title = "Upload";
  opened.fileName = "Preparing...";
  opened.busy = true;
  EXPECT_EQ(window().display(), opened);
  EXPECT_TRUE(window().view().visible);

  int changes = 0;
  window().setViewUpdate([&] { ++changes; });
  run->close();
  run->close();
  EXPECT_FALSE(window().view().visible);
  EXPECT_FALSE(run->isOpen());
  EXPECT_EQ(changes, 1);
}

// The work runs on another thread; what it posted has reached the window when runPhase returns,
// and the next phase runs after it.
TEST_F(ModalRunTest, APhaseEndsOnceItsWorkAndItsUpdatesHaveRun) {
  const std::shared_ptr<ModalRun> run = ModalRun::open("Download");
  std::vector<std::thread::id> workers;
  for (const QString& name : QStringList{"/a", "/b"}) {
    run->runPhase([&, run, name] {
      workers.push_back(std::this_thread::get_id());
      run->post([name] { window().setFileName(name); });
    });
    EXPECT_EQ(window().display().fileName, name);
  }
  EXPECT_NE(workers[0], std::this_thread::get_id());
  EXPECT_NE(workers[1], std::this_thread::get_id());
  run->close();
}

// Cancel pressed twice while the work runs asks the phase's cancellation once and sets the flag the
// work reads; a later phase is not asked again. The work waits for the flag, so the loop must turn
// while it runs.
TEST_F(ModalRunTest, CancelPressedTwiceAsksThePhaseOnce) {
  const std::shared_ptr<ModalRun> run = ModalRun::open("Download");
  int counted = 0;
  int transferred = 0;
  run->runPhase(
      [run] {
        run->post([] {
          window().cancelAction();
          window().cancelAction();
        });
        run->cancelFlag().wait(false);
      },
      [&] { ++counted; });
  EXPECT_TRUE(run->cancelRequested());
  run->runPhase([] {}, [&] { ++transferred; });
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(transferred, 0);
  run->close();
}

// A Cancel while no phase runs (an alert over the window) is asked of the next phase at its start.
TEST_F(ModalRunTest, ACancelBetweenPhasesReachesTheNextPhase) {
  const std::shared_ptr<ModalRun> run = ModalRun::open("Download");
  run->runPhase([] {});
  window().cancelAction();
  std::atomic<bool> cancelledFirst{false};
  run->runPhase([&] { EXPECT_TRUE(cancelledFirst); }, [&] { cancelledFirst = true; });
  EXPECT_TRUE(cancelledFirst);
  run->close();
}

// A second opener while a run holds the window (from the run's nested loop) is refused; the
// first run keeps its window and its Cancel.
TEST_F(ModalRunTest, ASecondOpenWhileARunHoldsTheWindowIsRefused) {
  const std::shared_ptr<ModalRun> run = ModalRun::open("Download");
  int asked = 0;
  run->runPhase(
      [run] {
        run->post([] {
          EXPECT_EQ(ModalRun::open("Upload"), nullptr);
          EXPECT_EQ(window().display().title, "Download");
          EXPECT_TRUE(window().view().visible);
          window().cancelAction();
        });
        run->cancelFlag().wait(false);
      },
      [&] { ++asked; });
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(window().view().visible);
  run->close();
  EXPECT_FALSE(window().view().visible);
  const std::shared_ptr<ModalRun> next = ModalRun::open("Upload");
  ASSERT_NE(next, nullptr);
  next->close();
}

// Quitting the application ends the loop while the work runs: the run cancels it as a Cancel would
// (once: not again after a Cancel) and asks the phase's quit cancellation either way; runPhase
// returns once the work, which only the quit cancellation ends, has ended. The phase runs inside
// the application's own loop, as in the product.
TEST_F(ModalRunTest, QuittingDuringAPhaseCancelsItsWork) {
  for (const bool cancelledFirst : {false, true}) {
    SCOPED_TRACE(cancelledFirst ? "after a Cancel" : "no Cancel before");
    const std::shared_ptr<ModalRun> run = ModalRun::open("Download");
    int asked = 0;
    std::atomic<int> quitAsked{0};
    bool returned = false;
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(0, [cancelledFirst] {
        if (cancelledFirst) window().cancelAction();
        QCoreApplication::exit();
      });
      run->runPhase([&] { quitAsked.wait(0); }, [&] { ++asked; },
                    [&] {
                      ++quitAsked;
                      quitAsked.notify_all();
                    });
      returned = true;
    });
    QCoreApplication::exec();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(run->cancelRequested());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(quitAsked, 1);
    run->close();
  }
}

// An update posted by a worker of a run that has closed reaches neither that run's window nor the
// next run's.
TEST_F(ModalRunTest, UpdatesAfterCloseTouchNothing) {
  std::shared_ptr<ModalRun> first = ModalRun::open("Download");
  std::atomic<bool> closed{false};
  std::atomic<bool> posted{false};
  first->runPhase([&, first] {
    Dispatch::async([&, first] {
      closed.wait(false);
      first->post([] { window().setFileName("late"); });
      posted = true;
      posted.notify_all();
    });
  });
  first->close();
  first.reset();
  const std::shared_ptr<ModalRun> second = ModalRun::open("Upload");
  closed = true;
  closed.notify_all();
  // The late update is posted before this phase's end, so it has been handled when this returns.
  second->runPhase([&] { posted.wait(false); });
  EXPECT_EQ(window().display().fileName, "Preparing...");
  second->close();
}

}  // namespace
}  // namespace kc
