// The cleanup window's model without a display: what each state shows, and the button and close
// box against a real cleanup run, which the test holds at its start through the busy check.
#include "CleanupWinController.h"

#include <gtest/gtest.h>

#include "Bundle.h"
#include "Dispatch.h"
#include "MorvaneStorage.h"
#include "QtTestPrinters.h"
#include "testsupport/HeldCleanupRun.h"
#include "testsupport/StorageTestAccount.h"

namespace kc {

// gtest finds it beside the type.
void PrintTo(const CleanupDisplay& d, std::ostream* out) {
  *out << "{state " << d.state << ", still " << d.stillImageVisible << ", anime " << d.animeImageVisible
       << ", animating " << d.progressAnimating << ", value " << d.progressValue << ", rate "
       << d.rateText.toStdString() << ", path '" << d.pathText.toStdString() << "', button '"
       << d.buttonTitle.toStdString() << "' " << d.buttonEnabled << ", text '" << d.stateText.toStdString()
       << "'}";
}

namespace {

QString text(const char* key) { return Bundle::mainBundle().localizedString(key); }

// The controller is declared after the manager it refers to and is destroyed before it. A test
// that hands the controller to the manager as its window must therefore take it back before it
// ends.
class CleanupWinControllerTest : public ::testing::Test {
 protected:
  CleanupWinControllerTest() {
    Storage::registerBackend(MorvaneStorage::kStorageType, MorvaneStorage::backend());
  }

  testing::StorageTestAccount account_{MorvaneStorage::kStorageType};
  CleanupManager manager_{std::chrono::milliseconds(1)};
  CleanupWinController controller_{manager_};
};

// The expected displays are filled by position, in the order of CleanupDisplay's fields: state,
// still image, animated image, bar animated, value, percentage, path, button title, button
// enabled, text. Reordering the fields would change what the rows mean.
TEST_F(CleanupWinControllerTest, EachStateShowsItsDisplay) {
  const QString stop = text("stop"), ok = text("ok");
  const struct {
    int state;
    CleanupDisplay shown;
  } cases[] = {
      // Each starts from a run removing files: state 2, 42 %, path "/Sync/a".
      {0, {0, true, false, false, 0, "--", "", stop, true, ""}},
      {1, {1, false, true, false, 0, "--", "", stop, true, text("preparationText")}},
      {2, {2, false, true, true, 42, "42%", "/Sync/a", stop, true, text("cleanupRunningStatusWinMessage")}},
      {3, {3, false, true, true, 42, "42%", "/Sync/a", stop, false, text("cleanupStoppingStatusWinMessage")}},
      {4, {4, true, false, false, 42, "42%", "", ok, true, text("cleanupFinishStatusWinMessage")}},
      {5, {5, true, false, false, 0, "--", "", ok, true, text("cleanupUnnecessaryStatusWinMessage")}},
      {6, {6, true, false, false, 0, "--", "", ok, true, text("cleanupTimeoutErrorWinMessage")}},
      {7, {7, true, false, false, 0, "--", "", ok, true, text("cleanupOtherErrorWinMessage")}},
      {8, {8, true, false, false, 0, "--", "", stop, true, ""}},
  };
  for (const auto& c : cases) {
    // Back to idle before each case. Without it, the case after state 3 would still be stopping
    // and would ignore the change to running.
    controller_.awakeFromNib();
    controller_.changeState(CleanupState::kRunning);
    controller_.setProgressField(42);
    controller_.setPathTextField("/Sync/a");
    // States 2, 3 and 4 keep the 42 set above, while the others clear it; 8 stands for a number
    // with no state of its own.
    controller_.changeState(c.state);
    EXPECT_EQ(controller_.display(), c.shown) << c.state;
  }
}

// Rounding would give "100%" here while work is still left.
TEST_F(CleanupWinControllerTest, ThePercentageIsTruncated) {
  controller_.setProgressField(99.6);
  EXPECT_EQ(controller_.display().rateText, "99%");
  EXPECT_EQ(controller_.display().progressValue, 99.6);
}

TEST_F(CleanupWinControllerTest, AfterAnEndStateTheButtonClosesTheWindow) {
  controller_.showWindow();
  controller_.changeState(CleanupState::kNothingToDo);
  // The manager has never started a run, so its cancel() answers false and the button closes the
  // window instead of showing the stopping state.
  controller_.stopButtonAction();
  EXPECT_FALSE(controller_.view().visible);
  // Closing resets the display, so the "ok" of the end state gives way to "stop" for the next run.
  EXPECT_EQ(controller_.display().buttonTitle, text("stop"));
  EXPECT_TRUE(controller_.windowShouldClose());
}

TEST_F(CleanupWinControllerTest, AStopKeepsTheWindowOpenUntilTheRunHasEndedAndClosedIt) {
  manager_.setWindow(&controller_);
  // The run has shown its window but is held at its busy check, so the stop below reaches it while
  // it executes.
  testing::HeldCleanupRun run(manager_);
  EXPECT_TRUE(controller_.view().visible);

  controller_.stopButtonAction();
  EXPECT_EQ(controller_.display().state, CleanupState::kStopping);
  EXPECT_FALSE(controller_.display().buttonEnabled);
  // Asking again while the run is still stopping gets the same refusal, so the close box cannot
  // get round the disabled button.
  EXPECT_FALSE(controller_.windowShouldClose());
  EXPECT_TRUE(controller_.view().visible);

  // Lets the run go on to see the stop and close the window itself; the checks below need it to
  // have ended by then.
  run.release();
  EXPECT_FALSE(controller_.view().visible);
  // The state is idle again and not 3, so the preparation state of a later run would be shown and
  // not ignored.
  EXPECT_EQ(controller_.display(),
            CleanupDisplay({0, true, false, false, 0, "--", "", text("stop"), true, ""}));
  EXPECT_FALSE(manager_.cancelFlag());
  EXPECT_TRUE(controller_.windowShouldClose());
  // The manager outlives the controller here, so it must not keep a pointer to it.
  manager_.setWindow(nullptr);
}

}  // namespace
}  // namespace kc
