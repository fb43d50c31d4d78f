// The status menu's commands that reach the service, and the status item's click action.
#include <QAction>
#include <QJsonObject>
#include <QMenu>
#include <optional>

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "CleanupManager.h"
#include "ClientUpdate.h"
#include "DelegateState.h"
#include "Dispatch.h"
#include "ImportKindSearch.h"
#include "ImportWindow.h"
#include "MenuOnScreen.h"
#include "OnlineGuard.h"
#include "Server.h"
#include "SizeText.h"
#include "StatusMenu.h"
#include "Storage.h"
#include "StorageUsageLine.h"
#include "SyncManager.h"
#include "ThisDevice.h"
#include "UserSitePage.h"

namespace kc {

void StatusMenuController::messageMenuAction() {
  whenOnline([] { openUserSitePage(QStringLiteral("US0290"), thisDeviceID()); });
}

void StatusMenuController::browseBackupMenuAction() {
  whenOnline([] { openUserSitePage(QStringLiteral("US0060")); });
}

void StatusMenuController::openUserSiteMenuAction() {
  whenOnline([] { openUserSitePage(QStringLiteral("US0030")); });
}

void StatusMenuController::deviceInfoMenuAction() {
  whenOnline([] { openUserSitePage(QStringLiteral("US0230")); });
}

void StatusMenuController::helpMenuAction() {
  whenOnline([this] { openPublicPage(QStringLiteral("/kestrumcloud/index.html#c02")); });
}

void StatusMenuController::agreementMenuAction() {
  whenOnline([this] { openPublicPage(QStringLiteral("/kestrumcloud/agreement.html")); });
}

void StatusMenuController::openPublicPage(const QString& path) {
  const QUrl url(Bundle::mainBundle().infoString(QStringLiteral("userSiteURL")) + path);
  if (!openUrl_(url)) KC_LOG("", "Failed:NSWorkspace::openURL:[%s]", qUtf8Printable(url.toString()));
}

void StatusMenuController::stopResumeSyncMenuAction() {
  // Right after an outage the last check may still say offline: the press waits for a new one.
  whenOnline([this] {
    SyncManager& sync = SyncManager::sharedInstance();
    if (runningWork_->isRunning(WorkKind::Sync))
      sync.cancel();
    else
      sync.sync();
  });
}

void StatusMenuController::cleanupMenuAction() {
  KC_LOG("", "AppDelegate::cleanupMenuAction:");
  CleanupManager::sharedInstance().cleanup();
}

void StatusMenuController::checkUpdateMenuAction() {
  whenOnline([this] { windows_.clientUpdate->checkUpdateMenuAction(); });
}

void StatusMenuController::importBackupMenuAction() {
  whenOnline([this] { searchImportableExports(); });
}

void StatusMenuController::searchImportableExports() {
  const QStringList kinds = importKinds(Server::sharedInstance().baseSettings());
  Dispatch::async([kinds, window = windows_.importWindow] {
    const Result<QJsonObject> info = Server::sharedInstance().getAllDeviceInfo();
    if (!info) {
      KC_LOG("M-00070", "Failed:Server::getAllDeviceInfo:[err=%d]", info.error()->code);
      Dispatch::mainAsync([] { Alerts::show("errorDialogTitle", "userSiteFailMessage", "ok"); });
      return;
    }
    // Off before showing: the window's own device query may show an alert, whose loop can run
    // the search's answer below, and that answer must be the last word on the outline.
    Dispatch::mainAsync([window] {
      window->setViewCtrl(0);
      window->showWindow();
    });
    const bool found = hasImportableExport(info->value("device").toArray(), kinds);
    Dispatch::mainAsync([window, found] {
      if (found)
        window->setViewCtrl(1);
      else
        Alerts::show("confirmDialogTitle", "noBackupMessageText", "ok");
    });
  });
}

void StatusMenuController::menuBarItemClickAction(const std::function<void()>& openMenu) {
  // The tray is outside the transfer's modal progress window, so it would still take the click.
  if (loggingOut_ || runningWork_->isRunning(WorkKind::BrowserTransfer)) return;
  usedAmountAsked_ = true;
  if (state_->onlineFlag) {
    // The storage use first, so that the menu opens sized for it.
    refreshUsedAmount(openMenu);
    return;
  }
  // Offline the menu opens at once: its own items need no service, and its network items have
  // the connection checked when chosen. A check that finds the service brings the storage use.
  items_.usedAmount->setText(QStringLiteral("--"));
  openMenu();
  checkOnline(*state_, [this, alive = std::weak_ptr<bool>(alive_)](bool online) {
    if (online && !alive.expired()) refreshUsedAmount({});
  });
}

void StatusMenuController::refreshUsedAmount(std::function<void()> then) {
  items_.usedAmount->setText(QStringLiteral("--"));
  if (!Server::sharedInstance().storageLoginFlag()) {
    if (then) then();
    return;
  }
  Dispatch::async([this, alive = std::weak_ptr<bool>(alive_), then = std::move(then)] {
    const std::shared_ptr<Storage> storage = Storage::storage();
    const StorageInfo info = storage->getStorageInfo();
    std::optional<quint64> used;
    if (storage->error())
      KC_LOG("", "Failed:Storage::getStorageInfo");
    else
      used = info.useSize;
    Dispatch::mainAsync([this, alive, used, then] {
      if (alive.expired()) return;
      if (used) showUsedAmount(*used);
      if (then) then();
    });
  });
}

void StatusMenuController::showUsedAmount(quint64 usedBytes) {
  const qint64 capacity = storageCapacityBytes(Server::sharedInstance().storageCapacity());
  if (capacity <= 0) return;
  const double percent = double(usedBytes) / double(capacity) * 100.0;
  items_.usedAmount->setText(
      Bundle::mainBundle()
          .localizedString(QStringLiteral("usedAmountMenuText"))
          .arg(Util::humanReadableSize(quint64(capacity)), QString::number(percent, 'f', 1)));
  // Opened already (from a window's menu bar, or offline before a check found the service): the
  // menu grows to the new line and stays on its screen.
  fitMenuOnScreen(*menu_);
}

void StatusMenuController::whenOnline(std::function<void()> command) {
  kc::whenOnline(*state_, alive_, std::move(command));
}

}  // namespace kc
