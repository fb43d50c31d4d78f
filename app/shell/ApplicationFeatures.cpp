#include "ApplicationFeatures.h"

#include <QDBusConnection>

#include "ApplicationActions.h"
#include "BrowserWindowHooks.h"
#include "DesktopMessageWinController.h"
#include "DesktopNotifications.h"
#include "DesktopPostMessageWinController.h"
#include "DesktopPostMessageWindowView.h"
#include "MenuBarItem.h"
#include "MenuBarItemView.h"
#include "NewCloudFileWindow.h"
#include "PeriodicTimers.h"
#include "ProgressWinController.h"
#include "ShellWindowViews.h"
#include "StatusIcon.h"
#include "SyncStatusWinController.h"
#include "WinManager.h"

namespace kc {

struct ApplicationFeatures::Parts {
  explicit Parts(std::shared_ptr<DelegateState> delegateState)
      : state(std::move(delegateState)),
        notifications(std::make_shared<DesktopNotifications>(QDBusConnection::sessionBus(), postMessage)),
        statusIcon(std::make_shared<StatusIcon>(state, notifications)),
        timers(state, statusIcon, desktopMessage, ClientUpdate::none()) {}

  const std::shared_ptr<DelegateState> state;
  const std::shared_ptr<SyncStatusWinController> syncStatus = std::make_shared<SyncStatusWinController>();
  ProgressWinController progress;
  const std::shared_ptr<DesktopMessageWinController> desktopMessage =
      std::make_shared<DesktopMessageWinController>();
  ShellWindowViews windowViews{*syncStatus, progress, *desktopMessage};
  DesktopPostMessageWinController postMessage;
  DesktopPostMessageWindowView postMessageView{postMessage};
  const std::shared_ptr<DesktopNotifications> notifications;
  const std::shared_ptr<StatusIcon> statusIcon;
  PeriodicTimers timers;
  const std::shared_ptr<BrowserWindowHooks> browserHooks = std::make_shared<BrowserWindowHooks>();
  // From showStatusItem() to removeStatusItem().
  std::unique_ptr<MenuBarItem> menuBarItem;
  std::unique_ptr<MenuBarItemView> menuBarItemView;
};

ApplicationFeatures::ApplicationFeatures(std::shared_ptr<DelegateState> state)
    : parts_(std::make_unique<Parts>(std::move(state))) {}

ApplicationFeatures::~ApplicationFeatures() { removeStatusItem(); }

void ApplicationFeatures::newWindowMenuAction() {
  newCloudFileWindow(parts_->state, parts_->statusIcon, ApplicationActions::none());
}

void ApplicationFeatures::reopen() {
  const QList<std::shared_ptr<CloudFileWindow>>& windows =
      WinManager::sharedInstance().cloudFileWinControllerArray();
  if (windows.isEmpty())
    newWindowMenuAction();
  else
    windows.last()->showWindow();
}

void ApplicationFeatures::startTimer(ShellTimer timer) { parts_->timers.start(timer); }

void ApplicationFeatures::showStatusItem() {
  if (parts_->menuBarItem) return;
  parts_->menuBarItem = std::make_unique<MenuBarItem>();
  // The status menu and its click action come later; until then a click opens nothing.
  parts_->menuBarItem->setAction([] { return false; });
  parts_->menuBarItemView = std::make_unique<MenuBarItemView>(*parts_->menuBarItem);
  parts_->statusIcon->setMenuBarItem(parts_->menuBarItem.get());
  parts_->statusIcon->updateMenuItem();
}

void ApplicationFeatures::removeStatusItem() {
  parts_->statusIcon->setMenuBarItem(nullptr);
  parts_->menuBarItemView.reset();
  parts_->menuBarItem.reset();
}

std::shared_ptr<StatusDisplay> ApplicationFeatures::statusDisplay() { return parts_->statusIcon; }

std::shared_ptr<SyncStatusWindow> ApplicationFeatures::syncStatusWindow() { return parts_->syncStatus; }

std::shared_ptr<SyncBrowserHooks> ApplicationFeatures::syncBrowserHooks() { return parts_->browserHooks; }

std::shared_ptr<BackupBrowserHooks> ApplicationFeatures::backupBrowserHooks() { return parts_->browserHooks; }

MenuBarItem* ApplicationFeatures::menuBarItem() { return parts_->menuBarItem.get(); }

SyncStatusWinController& ApplicationFeatures::syncStatusWinController() { return *parts_->syncStatus; }

void ApplicationFeatures::closeWindowsForQuit() {
  parts_->syncStatus->closeWindow();
  parts_->desktopMessage->closeDesktopMessage();
  parts_->postMessage.closeWindow();
  const QList<std::shared_ptr<CloudFileWindow>>& windows =
      WinManager::sharedInstance().cloudFileWinControllerArray();
  if (!windows.isEmpty()) windows.last()->orderOut();
}

}  // namespace kc
