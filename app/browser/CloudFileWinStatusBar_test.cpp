// A cloud file window's bottom bar and sync button, driven through its controller on an account of
// the fake service: the storage usage line, and the sync button's question, its refusal while a
// cleanup runs and its stop, also offline. The re-test button is in CloudFileWinOnlineStatus_test.cpp.
#include "CloudFileWinStatusBar.h"

#include <gtest/gtest.h>

#include "Alerts.h"
#include "Bundle.h"
#include "CleanupManager.h"
#include "CloudFileWinController.h"
#include "DelegateState.h"
#include "MorvaneStorage.h"
#include "ObjectFormat.h"
#include "QtTestPrinters.h"
#include "SizeText.h"
#include "SyncManager.h"
#include "TransferSession.h"
#include "WinManager.h"
#include "testsupport/CloudFileWindowTest.h"
#include "testsupport/HeldCleanupRun.h"
#include "testsupport/HeldRuns.h"

namespace kc {
namespace {

class CloudFileWinStatusBarTest : public testing::CloudFileWindowTest {};

TEST_F(CloudFileWinStatusBarTest, TheUsageLineShowsTheUsedBytesOfTheCapacity) {
  cloud.putFile("/Documents/a.txt", QByteArray(3000, 'a'));
  CloudFileWinController& controller = open();
  EXPECT_EQ(controller.display().usedAmountText,
            formatObjects("%@ / %@", {Util::humanReadableSize(cloud.model().UsedBytes()), "50.0 GB"}));
  EXPECT_GT(controller.display().usedAmountValue, 0);
}

TEST_F(CloudFileWinStatusBarTest, TheSyncButtonAsksBeforeStartingAndStopsARunningSyncAtOnce) {
  // The button reads what runs from the application's record, where the sync and the cleanup mark
  // their runs.
  const std::shared_ptr<RunningWork> record = RunningWork::make();
  TransferSession::setRunningWork(record);
  SyncManager::setRunningWork(record);
  CleanupManager::setRunningWork(record);
  CloudFileWinController& controller = open();
  cloud.alerts().answerNext(Alerts::kAlternateButton);
  controller.statusBar().stopResumeSyncButtonAction();
  ASSERT_EQ(cloud.alerts().shown().size(), 1u);
  const AlertRequest asked = cloud.alerts().shown().back();
  EXPECT_EQ(asked.titleKey, "confirmDialogTitle");
  EXPECT_EQ(asked.messageKey, "syncConfirmMessage");
  EXPECT_EQ(asked.defaultButtonKey, "yes");
  EXPECT_EQ(asked.alternateButtonKey, "no");
  EXPECT_EQ(asked.icon, AlertIcon::Question) << "an offer the user answers";
  EXPECT_FALSE(SyncManager::sharedInstance().isRunning()) << "\"no\" starts nothing";

  {
    testing::HeldCleanupRun cleanup(CleanupManager::sharedInstance());
    controller.statusBar().stopResumeSyncButtonAction();
    EXPECT_EQ(rig.alertMessages().last(), "syncForCleanupErrorMessageText");
    EXPECT_TRUE(log.contains("[M-50002]Failed:Sync Break for Cleanup Running"));
  }

  // The button shows each click at once, before the run's own hooks reach the windows.
  WinManager::sharedInstance().cloudFileWinControllerArray().append(window);
  cloud.alerts().answerNext(Alerts::kDefaultButton);
  testing::HeldSyncRun sync(MorvaneStorage::kStorageType,
                            [&] { controller.statusBar().stopResumeSyncButtonAction(); });
  EXPECT_EQ(rig.alertMessages().last(), "syncConfirmMessage");
  EXPECT_EQ(controller.display().syncButtonImage, "icon_102_32");
  EXPECT_EQ(controller.display().syncButtonLabel,
            Bundle::mainBundle().localizedString("stopSyncMenuItemTitle"));
  state->onlineFlag = false;
  const size_t alertsBefore = cloud.alerts().shown().size();
  controller.statusBar().stopResumeSyncButtonAction();
  EXPECT_TRUE(SyncManager::sharedInstance().cancelFlag()) << "stopped offline, without a question";
  EXPECT_EQ(cloud.alerts().shown().size(), alertsBefore);
  EXPECT_EQ(controller.display().syncButtonLabel,
            Bundle::mainBundle().localizedString("stoppingSyncMenuItemTitle"));
  sync.release();
  controller.statusBar().stopResumeSyncButtonAction();
  EXPECT_EQ(rig.alertMessages().last(), "offlineErrorMessage") << "offline, an idle sync is not started";
}

}  // namespace
}  // namespace kc
