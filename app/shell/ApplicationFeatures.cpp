#include "ApplicationFeatures.h"

#include <QDBusConnection>

#include "DesktopNotifications.h"
#include "DesktopPostMessageWinController.h"
#include "DesktopPostMessageWindowView.h"
#include "MenuBarItem.h"
#include "MenuBarItemView.h"
#include "StatusIcon.h"

namespace kc {

struct ApplicationFeatures::Parts {
  explicit Parts(std::shared_ptr<DelegateState> delegateState)
      : state(std::move(delegateState)),
        notifications(std::make_shared<DesktopNotifications>(QDBusConnection::sessionBus(), postMessage)),
        statusIcon(std::make_shared<StatusIcon>(state, notifications)) {}

  const std::shared_ptr<DelegateState> state;
  DesktopPostMessageWinController postMessage;
  DesktopPostMessageWindowView postMessageView{postMessage};
  const std::shared_ptr<DesktopNotifications> notifications;
  const std::shared_ptr<StatusIcon> statusIcon;
  // From showStatusItem() to removeStatusItem().
  std::unique_ptr<MenuBarItem> menuBarItem;
  std::unique_ptr<MenuBarItemView> menuBarItemView;
};

ApplicationFeatures::ApplicationFeatures(std::shared_ptr<DelegateState> state)
    : parts_(std::make_unique<Parts>(std::move(state))) {}

ApplicationFeatures::~ApplicationFeatures() { removeStatusItem(); }

void ApplicationFeatures::startTimer(ShellTimer) {}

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

std::shared_ptr<SyncStatusWindow> ApplicationFeatures::syncStatusWindow() { return SyncStatusWindow::none(); }

void ApplicationFeatures::closeWindowsForQuit() { parts_->postMessage.closeWindow(); }

}  // namespace kc
