// The program's shell parts under a real folder sync: an account logged in on the fake service
// (scripted HTTP backend), the sync and its hooks installed as the delegate installs them, and
// the status item and the sync status window followed while the run is held at its first listing
// and after it has ended.
#include "ApplicationFeatures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "ApplicationRoot.h"
#include "Bundle.h"
#include "IdleCloudFileWindow.h"
#include "MenuBarItem.h"
#include "PreferenceWinController.h"
#include "QtTestPrinters.h"
#include "RestoreWinController.h"
#include "ShellHooks.h"
#include "StatusMenu.h"
#include "SyncManager.h"
#include "SyncStatusWinController.h"
#include "WinManager.h"
#include "testsupport/AlertKeys.h"
#include "testsupport/LoggedInFeatures.h"

namespace kc {
namespace {

using testing::appendChange;
using testing::HeldOperation;
using testing::LoggedInFeatures;

QString text(const char* key) { return Bundle::mainBundle().localizedString(key); }

TEST(ApplicationFeaturesTest, AFolderSyncDrivesTheStatusItemAndTheSyncStatusWindow) {
  LoggedInFeatures account;
  ASSERT_TRUE(account.loggedIn);
  ManualMainQueue& mainQueue = account.rig.cloud.mainQueue();
  const std::shared_ptr<DelegateState>& state = account.state;
  ApplicationFeatures features(state);
  ShellServices services;  // as the delegate installs them
  services.sync.shell = std::make_shared<DelegateSyncHooks>(state, features.statusDisplay());
  services.sync.statusWindow = features.syncStatusWindow();
  features.setRunningWork(composeApplication(services));
  features.showStatusItem();
  ASSERT_NE(features.menuBarItem(), nullptr);
  MenuBarItem& item = *features.menuBarItem();
  QStringList icons, toolTips, stateTexts;
  item.setViewUpdate([&] {
    appendChange(icons, item.iconImage());
    appendChange(toolTips, item.toolTip());
  });
  SyncStatusWinController& window = features.syncStatusWinController();
  window.setViewUpdate([&] { appendChange(stateTexts, window.display().stateText); });
  mainQueue.drain();
  EXPECT_EQ(icons, QStringList{"icon_100_2_32"}) << "logged in, with a periodic sync";

  HeldOperation listing(account.rig.cloud.cloud(), "list");
  SyncManager::sharedInstance().sync();
  // The animation starts before the window is told the state, so wait for both.
  const QString running = text("syncRunningStatusWinMessage");
  ASSERT_TRUE(mainQueue.drainUntil(
      [&] {
        return icons.contains("icon_100_1_32") && !stateTexts.isEmpty() && stateTexts.last() == running;
      },
      std::chrono::minutes(1)))
      << "the item animates and the window says the sync runs: " << icons.join(", ").toStdString() << " / "
      << stateTexts.join(", ").toStdString();
  listing.release();
  Dispatch::waitForGlobalQueue();  // the run, and the animation, which ends with it
  mainQueue.drain();

  EXPECT_TRUE(toolTips.contains(text("syncWorkTooltipMessage"))) << toolTips.join(", ").toStdString();
  EXPECT_EQ(toolTips.last(), text("syncSccessTooltipMessage"));
  EXPECT_EQ(icons.last(), "icon_100_2_32") << icons.join(", ").toStdString();
  EXPECT_FALSE(state->iconChangeFlag);
  EXPECT_EQ(state->syncMode, 3);
  // The run's end with its time beside the still image.
  const QStringList finished = text("syncFinishedStatusWinMessage").split("%1");
  EXPECT_TRUE(stateTexts.last().startsWith(finished.value(0)) &&
              stateTexts.last().endsWith(finished.value(1)))
      << stateTexts.last().toStdString();
  EXPECT_FALSE(window.display().stateWarning);
  EXPECT_EQ(window.display().upload.percentage, "--");

  features.removeStatusItem();
  composeApplication({});
}

// Any window of WinManager's list is the last one, whatever builds it: a second start of the
// program shows it, the quit hides it, and no new window opens.
TEST(ApplicationFeaturesTest, AnyWindowOfTheListIsTheLastOneAtTheQuitAndTheSecondStart) {
  LoggedInFeatures account;
  ASSERT_TRUE(account.loggedIn);
  ApplicationFeatures features(account.state);
  WinManager::resetSharedInstance();
  struct ShownWindow : testing::IdleCloudFileWindow {
    void showWindow() override { visible = true; }
    void orderOut() override { visible = false; }
    bool visible = false;
  };
  const auto other = std::make_shared<ShownWindow>();
  WinManager::sharedInstance().cloudFileWinControllerArray().append(other);
  features.reopen();
  EXPECT_TRUE(other->visible);
  features.closeWindowsForQuit();
  EXPECT_FALSE(other->visible);
  EXPECT_EQ(WinManager::sharedInstance().cloudFileWinControllerArray().size(), 1) << "no new window";
  WinManager::resetSharedInstance();
}

// The status item carries the status menu: online a click opens it once the storage use is in it;
// offline (no check installed finds the service) it opens at once without an alert, as a tray
// menu does.
TEST(ApplicationFeaturesTest, TheStatusItemOpensTheStatusMenu) {
  LoggedInFeatures account;
  ASSERT_TRUE(account.loggedIn);
  ApplicationFeatures features(account.state);
  features.showStatusItem();
  ASSERT_NE(features.menuBarItem(), nullptr);
  MenuBarItem& item = *features.menuBarItem();
  EXPECT_EQ(item.menu(), features.statusMenu().menu());

  account.state->onlineFlag = false;
  item.click({100, 10});
  EXPECT_TRUE(item.isMenuVisible());
  EXPECT_EQ(features.statusMenu().items().usedAmount->text(), "--");
  EXPECT_TRUE(account.rig.cloud.alerts().shown().empty());
  features.statusMenu().menu()->hide();

  account.state->onlineFlag = true;
  item.click({100, 10});
  EXPECT_FALSE(item.isMenuVisible()) << "not before the storage use came";
  Dispatch::waitForGlobalQueue();
  account.rig.cloud.mainQueue().drain();
  EXPECT_TRUE(item.isMenuVisible());
  EXPECT_TRUE(features.statusMenu().items().usedAmount->text().contains("50.0 GB"));
  features.statusMenu().menu()->hide();
  features.removeStatusItem();
}

// Without a tray the program stays in reach: after a start by the autostart entry, a desktop
// with no tray (the offscreen one) gets a cloud file window after all, and every cloud file
// window's menu bar opens with the status menu itself, whose commands work from there.
TEST(ApplicationFeaturesTest, WithoutATrayAWindowOpensAndCarriesTheStatusMenu) {
  LoggedInFeatures account;
  ASSERT_TRUE(account.loggedIn);
  ApplicationFeatures features(account.state);
  WinManager::resetSharedInstance();
  features.showStatusItem();
  features.openWindowWithoutTray();
  const QList<std::shared_ptr<CloudFileWindow>>& windows =
      WinManager::sharedInstance().cloudFileWinControllerArray();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (windows.isEmpty() && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  ASSERT_EQ(windows.size(), 1) << "the window opens once no tray showed the status item";

  features.statusMenu().items().newWindow->trigger();
  ASSERT_EQ(windows.size(), 2);
  QList<QMainWindow*> views;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<QMainWindow*>(widget); view && view->isVisible()) views.append(view);
  ASSERT_EQ(views.size(), 2);
  QMenu* menu = features.statusMenu().menu();
  for (QMainWindow* view : views) {
    ASSERT_FALSE(view->menuBar()->actions().isEmpty());
    EXPECT_EQ(view->menuBar()->actions().first()->menu(), menu) << "the first menu of the bar";
    EXPECT_EQ(view->menuBar()->actions().first()->text(), text("applicationMenuTitle"));
  }

  // Opened from a window, the menu asks for the storage use as the click does.
  QAction* usedAmount = features.statusMenu().items().usedAmount;
  usedAmount->setText("stale");
  Q_EMIT menu->aboutToShow();
  EXPECT_EQ(usedAmount->text(), "--");
  Dispatch::waitForGlobalQueue();
  account.rig.cloud.mainQueue().drain();
  EXPECT_TRUE(usedAmount->text().contains("50.0 GB")) << usedAmount->text().toStdString();
  features.statusMenu().items().preference->trigger();
  EXPECT_TRUE(features.preferenceWinController().view().visible);

  for (QMainWindow* view : views) view->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  features.removeStatusItem();
  WinManager::resetSharedInstance();
}

// The restore window: the status menu's item runs its menu action (the search for a Mac backup
// included), the first-run offer only brings it forward, and it closes with the other windows.
TEST(ApplicationFeaturesTest, TheRestoreWindowOpensFromTheMenuAndTheOfferAndClosesWithTheOthers) {
  LoggedInFeatures account;
  ASSERT_TRUE(account.loggedIn);
  ApplicationFeatures features(account.state);
  const RestoreWinController& window = features.restoreWinController();

  features.statusMenu().items().restoreBackup->trigger();
  EXPECT_TRUE(window.view().visible);
  EXPECT_FALSE(window.display().tableEnabled);
  Dispatch::waitForGlobalQueue();
  account.rig.cloud.mainQueue().drain();
  EXPECT_EQ(testing::alertKeys(account.rig.cloud.alerts()),
            QStringList{"confirmDialogTitle/noBackupMessageText/ok"});

  features.closeWindowsForQuit();
  EXPECT_FALSE(window.view().visible);
  EXPECT_TRUE(window.reloadFlag());

  const quint64 raised = window.view().raiseCount;
  features.showRestoreWindow();
  EXPECT_TRUE(window.view().visible);
  EXPECT_EQ(window.view().raiseCount, raised + 1);
  EXPECT_FALSE(window.reloadFlag());
}

// The preferences window: the status menu's item brings it forward, the login's rebuild reaches
// its toolbar, and it is the first window the quit closes.
TEST(ApplicationFeaturesTest, ThePreferencesOpenFromTheMenuFollowTheLoginAndCloseWithTheOthers) {
  LoggedInFeatures account;
  ASSERT_TRUE(account.loggedIn);
  ApplicationFeatures features(account.state);
  const PreferenceWinController& window = features.preferenceWinController();
  EXPECT_EQ(window.display().toolbarTags, (QList<int>{kGeneralTag, kAccountTag}));

  features.updateToolbar();
  EXPECT_EQ(window.display().toolbarTags,
            (QList<int>{kGeneralTag, kFileSyncTag, kBackupTag, kBandWidthLimitTag, kAccountTag}));
  features.statusMenu().items().preference->trigger();
  EXPECT_TRUE(window.view().visible);
  features.statusMenu().preferenceMenuAction();  // the cloud file windows' toolbar command
  EXPECT_EQ(window.view().raiseCount, 2u);

  features.closeWindowsForQuit();
  EXPECT_FALSE(window.view().visible);
}

}  // namespace
}  // namespace kc
