// The list view's commands, the rules that enable the window's actions, the bottom bar (online
// state, indicators, storage usage) and the sync button.
#include <QItemSelectionModel>

#include "Alerts.h"
#include "AppLog.h"
#include "BrowserWindowHooks.h"
#include "Bundle.h"
#include "CloudFileWinController.h"
#include "Dispatch.h"
#include "FileListModel.h"
#include "Server.h"
#include "Storage.h"
#include "StorageUsageLine.h"
#include "SyncManager.h"
#include "TransferSession.h"
#include "UserDefaults.h"

namespace kc {
namespace {

void store(const QVariant& value, const QString& key) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setObject(value, key);
  defaults.synchronize();
}

}  // namespace

void CloudFileWinController::stopResumeSyncButtonAction() {
  SyncManager& sync = SyncManager::sharedInstance();
  const std::shared_ptr<RunningWork> running = TransferSession::runningWork();
  // Offline, a running sync can still be stopped.
  if (!running->isRunning(WorkKind::Sync) && !onlineGuard()) return;
  if (running->isRunning(WorkKind::Cleanup)) {
    KC_LOG("M-50002", "Failed:Sync Break for Cleanup Running");
    Alerts::show("errorDialogTitle", "syncForCleanupErrorMessageText", "ok");
    return;
  }
  // The run's own hooks reach the windows only when it starts or ends: the button shows the click
  // at once. sync() marks the run started before it returns.
  if (running->isRunning(WorkKind::Sync)) {
    sync.cancel();
  } else if (Alerts::show("confirmDialogTitle", "syncConfirmMessage", "yes", "no") ==
             Alerts::kDefaultButton) {
    sync.sync();
  } else {
    return;
  }
  BrowserWindowHooks::validateEveryToolbar();
}

void CloudFileWinController::updateStorageInfo() {
  display_.usedAmountText.clear();
  display_.usedAmountValue = 0;
  notifyView();
  Dispatch::async([this, alive = std::weak_ptr<bool>(alive_)] {
    const std::shared_ptr<Storage> storage = Storage::storage();
    const StorageInfo info = storage->getStorageInfo();
    const std::optional<Error> error = storage->error();
    if (error) {
      KC_LOG("", "Failed:Storage::getStorageInfo[%s]", qUtf8Printable(error->description));
      return;
    }
    Dispatch::mainAsync([this, alive, used = info.useSize] {
      if (!alive.expired()) showStorageUsage(used);
    });
  });
}

void CloudFileWinController::showStorageUsage(quint64 usedBytes) {
  const StorageUsageLine line = storageUsageLine(usedBytes, Server::sharedInstance().storageCapacity());
  display_.usedAmountText = line.text;
  display_.usedAmountValue = line.percent;
  notifyView();
}

void CloudFileWinController::tableViewSortDescriptorsDidChange(SortKey key, Qt::SortOrder order) {
  display_.sortKey = key;
  display_.sortOrder = order;
  {
    const WindowSelectionChange own(*this);
    fileListModel_->resort(*fileSelection_, key, order);
  }
  notifyView();
}

void CloudFileWinController::nameOrderMenuAction() {
  tableViewSortDescriptorsDidChange(SortKey::Name, Qt::AscendingOrder);
}

void CloudFileWinController::sizeOrderMenuAction() {
  tableViewSortDescriptorsDidChange(SortKey::Size, Qt::AscendingOrder);
}

void CloudFileWinController::kindOrderMenuAction() {
  tableViewSortDescriptorsDidChange(SortKey::Kind, Qt::AscendingOrder);
}

void CloudFileWinController::modDateOrderMenuAction() {
  tableViewSortDescriptorsDidChange(SortKey::ModDate, Qt::AscendingOrder);
}

void CloudFileWinController::listViewOptionSizeMenuAction() {
  display_.sizeColumnHidden = !display_.sizeColumnHidden;
  validateMenuItems();
}

void CloudFileWinController::listViewOptionKindMenuAction() {
  display_.kindColumnHidden = !display_.kindColumnHidden;
  validateMenuItems();
}

void CloudFileWinController::listViewOptionModDateMenuAction() {
  display_.modDateColumnHidden = !display_.modDateColumnHidden;
  validateMenuItems();
}

void CloudFileWinController::storeFileTab(bool iconView) {
  isIconView_ = iconView;
  display_.fileTab = iconView ? kIconViewTab : kListViewTab;
  store(display_.fileTab, "fileTabView");
  validateMenuItems();
}

void CloudFileWinController::iconViewMenuAction() { storeFileTab(true); }

void CloudFileWinController::listViewMenuAction() { storeFileTab(false); }

void CloudFileWinController::viewTypeButtonAction(int index) { storeFileTab(index == 0); }

void CloudFileWinController::toolbarMenuAction() {
  showToolbar(!display_.toolbarShown);
  store(display_.toolbarShown, "showToolbar");
}

void CloudFileWinController::addressbarMenuAction() {
  showAddressbar(!showAddressbarFlag_);
  store(showAddressbarFlag_, "showAddressbar");
}

void CloudFileWinController::reloadFileViews() { reloadKeepingSelection(); }

void CloudFileWinController::setSyncIndicator(const QString& imageName, bool animating) {
  display_.syncSpinnerImage = imageName;
  display_.syncSpinnerAnimating = animating;
  notifyView();
}

void CloudFileWinController::setBackupIndicator(const QString& imageName, bool animating) {
  display_.backupSpinnerImage = imageName;
  display_.backupSpinnerAnimating = animating;
  notifyView();
}

void CloudFileWinController::setBackupStatusLabel(const QString& label) {
  display_.backupStatusLabel = label;
  notifyView();
}

void CloudFileWinController::showOnlineState(bool online) {
  display_.onlineText = localized(online ? QStringLiteral("online") : QStringLiteral("offline"));
  display_.onlineStatusButtonVisible = !online;
  notifyView();
}

}  // namespace kc
