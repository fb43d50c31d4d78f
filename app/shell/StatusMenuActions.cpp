// The status menu's commands that reach the service, and the status item's click action.
#include <QAction>
#include <QJsonObject>

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "CleanupManager.h"
#include "ClientUpdate.h"
#include "DelegateState.h"
#include "Dispatch.h"
#include "ImportKindSearch.h"
#include "ImportWindow.h"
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
  if (onlineGuard()) openUserSitePage(QStringLiteral("US0290"), thisDeviceID());
}

void StatusMenuController::browseBackupMenuAction() {
  if (onlineGuard()) openUserSitePage(QStringLiteral("US0060"));
}

void StatusMenuController::openUserSiteMenuAction() {
  if (onlineGuard()) openUserSitePage(QStringLiteral("US0030"));
}

void StatusMenuController::deviceInfoMenuAction() {
  if (onlineGuard()) openUserSitePage(QStringLiteral("US0230"));
}

void StatusMenuController::helpMenuAction() {
  if (onlineGuard()) openPublicPage(QStringLiteral("/kestrumcloud/index.html#c02"));
}

void StatusMenuController::agreementMenuAction() {
  if (onlineGuard()) openPublicPage(QStringLiteral("/kestrumcloud/agreement.html"));
}

void StatusMenuController::openPublicPage(const QString& path) {
  const QUrl url(Bundle::mainBundle().infoString(QStringLiteral("userSiteURL")) + path);
  if (!openUrl_(url)) KC_LOG("", "Failed:NSWorkspace::openURL:[%s]", qUtf8Printable(url.toString()));
}

void StatusMenuController::stopResumeSyncMenuAction() {
  if (runningWork_->isRunning(WorkKind::Sync)) {
    if (onlineGuard()) SyncManager::sharedInstance().cancel();
    return;
  }
  // Right after an outage the last check may still say offline: the press waits for a new one.
  whenOnline(*state_, [] { SyncManager::sharedInstance().sync(); });
}

void StatusMenuController::cleanupMenuAction() {
  KC_LOG("", "AppDelegate::cleanupMenuAction:");
  CleanupManager::sharedInstance().cleanup();
}

void StatusMenuController::checkUpdateMenuAction() {
  if (onlineGuard()) windows_.clientUpdate->checkUpdateMenuAction();
}

void StatusMenuController::importBackupMenuAction() {
  if (!onlineGuard()) return;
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

bool StatusMenuController::menuBarItemClickAction() {
  // The tray is outside the transfer's modal progress window, so it would still take the click.
  if (loggingOut_ || runningWork_->isRunning(WorkKind::BrowserTransfer) || !onlineGuard()) return false;
  refreshUsedAmount();
  usedAmountAsked_ = true;
  return true;
}

void StatusMenuController::refreshUsedAmount() {
  items_.usedAmount->setText(QStringLiteral("--"));
  if (!Server::sharedInstance().storageLoginFlag()) return;
  Dispatch::async([this, alive = std::weak_ptr<bool>(alive_)] {
    const std::shared_ptr<Storage> storage = Storage::storage();
    const StorageInfo info = storage->getStorageInfo();
    if (storage->error()) {
      KC_LOG("", "Failed:Storage::getStorageInfo");
      return;
    }
    Dispatch::mainAsync([this, alive, used = info.useSize] {
      if (!alive.expired()) showUsedAmount(used);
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
}

}  // namespace kc
