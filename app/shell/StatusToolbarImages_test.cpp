// The two status images of a cloud file window's toolbar: the sync image brings the sync status
// window forward and restarts a stopped animation only while a sync runs; the backup image offers
// to stop an automatic backup of the real backup manager, held while it runs.
#include "StatusToolbarImages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMovie>

#include "AppLog.h"
#include "Bundle.h"
#include "DelegateState.h"
#include "QtTestPrinters.h"
#include "SyncStatusWindowView.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "testsupport/AlertKeys.h"
#include "testsupport/HeldRuns.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

class StatusToolbarImagesTest : public ::testing::Test {
 protected:
  // A held run goes on when the main queue turns; here it turns only by hand.
  StatusToolbarImagesTest() { Dispatch::setMainQueue(std::make_shared<ManualMainQueue>()); }
  ~StatusToolbarImagesTest() override {
    alerts_->uninstall();
    Dispatch::setMainQueue(nullptr);
    Dispatch::waitForGlobalQueue();
    BackupManager::resetSharedInstance();
    UserDefaults::resetStandardUserDefaults();
    Bundle::resetMainBundle();
  }

  testing::TempHome home_;
  testing::ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  QApplication& app_ = testing::offscreenApplication();  // before any widget
  std::shared_ptr<ScriptedAlerts> alerts_ = ScriptedAlerts::install();
};

TEST_F(StatusToolbarImagesTest, SyncImageBringsTheWindowForwardAndRestartsAStoppedAnimationWhileASyncRuns) {
  const struct {
    int syncMode;
    int windowState;
    bool animationStopped;
    bool restarted;
  } cases[] = {
      {1, 1, true, true},    // running, the animation stopped by itself
      {1, 1, false, false},  // running and animating: nothing to restart
      {2, 2, true, false},   // stopped: only a running sync restarts it
      {3, 0, false, false},  // finished: the still image
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(
        QString("sync mode %1%2").arg(c.syncMode).arg(c.animationStopped ? ", stopped" : "").toStdString());
    SyncStatusWinController window;
    SyncStatusWindowView view(window);
    window.changeState(c.windowState);
    if (c.animationStopped) view.stateAnimation()->stop();
    DelegateState state;
    state.syncMode = c.syncMode;
    AppLog::Capture log;

    syncStatusToolbarImageClicked(state, window);

    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(window.view().raiseCount, 1u);
    EXPECT_EQ(log.contains("Sync Animation Restart"), c.restarted);
    const bool animating = (c.windowState != 0 && !c.animationStopped) || c.restarted;
    EXPECT_EQ(window.isAnimating(), animating);
    EXPECT_EQ(view.stateAnimation()->state() == QMovie::Running, animating);
  }
}

TEST_F(StatusToolbarImagesTest, BackupImageAsksOnlyDuringAnAutomaticBackupAndItsDefaultButtonStopsIt) {
  BackupManager& backup = BackupManager::sharedInstance();
  backupStatusToolbarImageClicked(backup);  // no backup runs
  {
    testing::HeldBackupRun manual;
    backupStatusToolbarImageClicked(backup);
    EXPECT_TRUE(backup.isRunning());
  }
  EXPECT_TRUE(alerts_->shown().empty());

  const QString question =
      "backupConfirmDialogTitle/backupTerminateConfirmMessage/backupTerminateButtonMessage/cancel";
  testing::HeldBackupRun automatic(true);
  alerts_->answerNext(Alerts::kAlternateButton);
  backupStatusToolbarImageClicked(backup);
  EXPECT_EQ(testing::alertKeys(*alerts_), QStringList{question});
  EXPECT_FALSE(backup.cancelFlag()) << "cancel leaves the backup running";

  alerts_->answerNext(Alerts::kDefaultButton);
  backupStatusToolbarImageClicked(backup);
  EXPECT_EQ(testing::alertKeys(*alerts_), (QStringList{question, question}));
  EXPECT_TRUE(backup.cancelFlag());
}

}  // namespace
}  // namespace kc
