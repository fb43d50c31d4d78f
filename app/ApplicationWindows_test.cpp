// The cloud file windows as the program's features compose them, on an account logged in on the
// fake service (scripted HTTP backend): a folder sync and a settings backup turn the indicators of
// every open window, and the quit and a second start hide and show the last one.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ApplicationFeatures.h"
#include "ApplicationRoot.h"
#include "Bundle.h"
#include "CloudFileWinController.h"
#include "ShellHooks.h"
#include "SyncManager.h"
#include "WinManager.h"
#include "backup/BackupManager.h"
#include "testsupport/LoggedInFeatures.h"

namespace kc {
namespace {

QString text(const char* key) { return Bundle::mainBundle().localizedString(key); }

TEST(ApplicationWindowsTest, SyncAndBackupRunsTurnTheIndicatorsOfEveryOpenWindow) {
  testing::LoggedInFeatures account;
  ASSERT_TRUE(account.loggedIn);
  ApplicationFeatures features(account.state);
  ManualMainQueue& mainQueue = account.rig.cloud.mainQueue();
  ShellServices services;  // as the delegate installs them
  services.sync.browser = features.syncBrowserHooks();
  services.backupBrowser = features.backupBrowserHooks();
  composeApplication(services);
  WinManager::resetSharedInstance();
  features.newWindowMenuAction();
  features.newWindowMenuAction();
  QList<CloudFileWinController*> windows;
  for (const std::shared_ptr<CloudFileWindow>& window :
       WinManager::sharedInstance().cloudFileWinControllerArray())
    windows.append(dynamic_cast<CloudFileWinController*>(window.get()));
  ASSERT_EQ(windows.size(), 2);
  ASSERT_TRUE(windows[0] && windows[1]);
  // Each window's backup indicator and label, at every change.
  QList<QStringList> backupShown(2);
  for (int i = 0; i < 2; ++i) {
    CloudFileWinController* window = windows[i];
    window->setViewUpdate([window, &shown = backupShown[i]] {
      testing::appendChange(shown,
                            window->display().backupSpinnerImage + " " + window->display().backupStatusLabel);
    });
  }

  {
    testing::HeldOperation listing(account.rig.cloud.cloud(), "list");
    SyncManager::sharedInstance().sync();
    ASSERT_TRUE(mainQueue.drainUntil(
        [&] {
          return windows[0]->display().syncSpinnerAnimating && windows[1]->display().syncSpinnerAnimating;
        },
        std::chrono::minutes(1)));
    for (CloudFileWinController* window : windows) {
      EXPECT_EQ(window->display().syncSpinnerImage, "icon_117_32");
      EXPECT_EQ(window->display().syncButtonImage, "icon_102_32") << "the toolbar revalidated";
    }
  }
  Dispatch::waitForGlobalQueue();
  mainQueue.drain();
  for (CloudFileWinController* window : windows) {
    EXPECT_EQ(window->display().syncSpinnerImage, "icon_125_32");
    EXPECT_FALSE(window->display().syncSpinnerAnimating);
    EXPECT_EQ(window->display().syncButtonImage, "icon_6_32");
  }

  // An automatic backup that ends early (no device here) still shows, then stops, its indicator.
  for (QStringList& shown : backupShown) shown.clear();
  BackupManager::sharedInstance().backupWithCallback({}, QList<int>(), QList<int>(), true, true);
  Dispatch::waitForGlobalQueue();
  mainQueue.drain();
  const QString idle = "icon_192_32 " + text("backupStatusToolbarItemMessage");
  const QString running = "icon_116_32 " + text("backupTerminateToolbarItemMessage");
  for (const QStringList& shown : backupShown) {
    EXPECT_TRUE(shown.contains(running)) << shown.join(", ").toStdString();
    EXPECT_EQ(shown.last(), idle);
  }

  // Quitting hides the last window only; a second start of the program brings it back.
  features.closeWindowsForQuit();
  EXPECT_TRUE(windows[0]->display().visible);
  EXPECT_FALSE(windows[1]->display().visible);
  features.reopen();
  EXPECT_TRUE(windows[1]->display().visible);
  EXPECT_EQ(WinManager::sharedInstance().cloudFileWinControllerArray().size(), 2);

  for (CloudFileWinController* window : windows) window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(WinManager::sharedInstance().cloudFileWinControllerArray().isEmpty());
  WinManager::resetSharedInstance();
  composeApplication({});
}

}  // namespace
}  // namespace kc
