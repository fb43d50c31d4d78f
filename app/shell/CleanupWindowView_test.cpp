// The cleanup window's widgets on the offscreen platform: what each state shows, and the close
// box against a real cleanup run that the test holds at its start through the busy check.
#include "CleanupWindowView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "Bundle.h"
#include "Dispatch.h"
#include "MorvaneStorage.h"
#include "QtTestPrinters.h"
#include "testsupport/HeldCleanupRun.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/StorageTestAccount.h"

namespace kc {
namespace {

// Looks expected texts up by key, so the tests do not depend on the bundle's wording.
QString text(const char* key) { return Bundle::mainBundle().localizedString(key); }

// The member order matters: the controller refers to the manager and the view to the controller,
// so each is built after what it uses. Destruction runs in reverse, which lets the view's
// destructor still reach the controller.
class CleanupWindowViewTest : public ::testing::Test {
 protected:
  // The body runs once all members exist, so the view's update callback is already set when
  // awakeFromNib() is called.
  CleanupWindowViewTest() {
    Storage::registerBackend(MorvaneStorage::kStorageType, MorvaneStorage::backend());
    controller_.awakeFromNib();
    manager_.setWindow(&controller_);
  }
  // Runs before the members are destroyed, so the manager never holds a pointer to a controller
  // that is gone.
  ~CleanupWindowViewTest() override { manager_.setWindow(nullptr); }

  // Lets the view catch up with the controller.
  void settle() { mainQueue()->drain(); }
  // The cast is unchecked: the installed main queue must be a ManualMainQueue, which runs its
  // blocks when drained.
  static std::shared_ptr<ManualMainQueue> mainQueue() {
    return std::static_pointer_cast<ManualMainQueue>(Dispatch::mainQueue());
  }

  QApplication& app_ = testing::offscreenApplication();  // before any widget
  testing::StorageTestAccount account_{MorvaneStorage::kStorageType};
  CleanupManager manager_{std::chrono::milliseconds(1)};
  CleanupWinController controller_{manager_};
  CleanupWindowView view_{controller_};
};

TEST_F(CleanupWindowViewTest, EachStateAsTheWindowShowsIt) {
  const QString stop = text("stop"), ok = text("ok");
  const struct {
    int state;
    bool still, animated;
    QString stateText, path, rate;
    int progress;
    QString button;
    bool enabled;
  } cases[] = {
      // Each starts from a run removing files: 42 %, path "/Sync/a".
      {0, true, false, "", "", "--", 0, stop, true},
      {1, false, true, text("preparationText"), "", "--", 0, stop, true},
      {2, false, true, text("cleanupRunningStatusWinMessage"), "/Sync/a", "42%", 42, stop, true},
      {3, false, true, text("cleanupStoppingStatusWinMessage"), "/Sync/a", "42%", 42, stop, false},
      {4, true, false, text("cleanupFinishStatusWinMessage"), "", "42%", 42, ok, true},
      {5, true, false, text("cleanupUnnecessaryStatusWinMessage"), "", "--", 0, ok, true},
      {6, true, false, text("cleanupTimeoutErrorWinMessage"), "", "--", 0, ok, true},
      {7, true, false, text("cleanupOtherErrorWinMessage"), "", "--", 0, ok, true},
      {8, true, false, "", "", "--", 0, stop, true},
  };
  // Every pass sets 42.7 and a path while running, then changes to the state under test, so the
  // table shows what each state keeps. State 4 keeps the 42 % but clears the path; state 5 clears
  // both.
  for (const auto& c : cases) {
    controller_.showWindow();
    controller_.changeState(CleanupState::kRunning);
    controller_.setProgressField(42.7);
    controller_.setPathTextField("/Sync/a");
    controller_.changeState(c.state);
    settle();
    SCOPED_TRACE(c.state);
    EXPECT_TRUE(view_.isVisible());
    // isVisibleTo() asks for the widget's own visibility within the view, whether or not the
    // window itself is on screen.
    EXPECT_EQ(view_.stateImage()->isVisibleTo(&view_), c.still);
    EXPECT_EQ(view_.stateAnimation()->isVisibleTo(&view_), c.animated);
    EXPECT_EQ(view_.stateText()->text(), c.stateText);
    EXPECT_EQ(view_.pathText()->text(), c.path);
    EXPECT_EQ(view_.rateText()->text(), c.rate);
    EXPECT_EQ(view_.progress()->value(), c.progress);
    EXPECT_EQ(view_.stopButton()->text(), c.button);
    EXPECT_EQ(view_.stopButton()->isEnabled(), c.enabled);
    // Closing after each case makes the next pass prove that showWindow() opens the window again.
    controller_.closeWindow();
    settle();
    EXPECT_FALSE(view_.isVisible());
  }
}

TEST_F(CleanupWindowViewTest, TheOkButtonClosesTheWindowOfAnEndedRun) {
  controller_.showWindow();
  controller_.changeState(CleanupState::kNothingToDo);
  settle();
  ASSERT_TRUE(view_.isVisible());
  // The same button means "ok" once a run has ended, so the click closes the window, and its title
  // is back to "stop" afterwards.
  view_.stopButton()->click();
  settle();
  EXPECT_FALSE(view_.isVisible());
  EXPECT_EQ(view_.stopButton()->text(), text("stop"));
}

TEST_F(CleanupWindowViewTest, TheCloseBoxStopsARunningCleanupAndTheRunsEndClosesTheWindow) {
  testing::HeldCleanupRun run(manager_);
  settle();
  ASSERT_TRUE(view_.isVisible());

  // close() returns false because closeEvent() ignored the event; the controller has turned the
  // request into a stop of the run.
  EXPECT_FALSE(view_.close());
  settle();
  EXPECT_TRUE(view_.isVisible());
  EXPECT_EQ(view_.stateText()->text(), text("cleanupStoppingStatusWinMessage"));
  EXPECT_FALSE(view_.stopButton()->isEnabled());

  // Once released, the run can reach its end, which closes the window without a second click and
  // enables the button again.
  run.release();
  settle();
  EXPECT_FALSE(view_.isVisible());
  EXPECT_TRUE(view_.stopButton()->isEnabled());
}

}  // namespace
}  // namespace kc
