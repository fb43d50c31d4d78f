/*
 * Builds the status menu once and adjusts it before each display. The constructor fills the QMenu
 * and connects aboutToShow, so an opening first applies the item rules to current settings and
 * running work, then may ask for the storage use. A chosen item calls a controller method through
 * a member pointer. The methods here pass the command on to windows_, delegate_ or a shared
 * manager, while those that need the service are in StatusMenuActions.cpp.
 */
#include "StatusMenu.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <utility>

#include "Bundle.h"
#include "ClientUpdate.h"
#include "DelegateActions.h"
#include "DelegateState.h"
#include "ImportWindow.h"
#include "OnlineGuard.h"
#include "Server.h"
#include "StatusDisplay.h"
#include "StatusMenuRules.h"
#include "StatusToolbarImages.h"
#include "Storage.h"
#include "SyncStatusWinController.h"
#include "WinManager.h"
#include "backup/BackupManager.h"

namespace kc {
namespace {

// Replaces null window pointers so that the commands can use them without a test. The
// std::function members pass through unchanged, so a caller must not hand over an empty one:
// calling it would throw std::bad_function_call.
StatusMenuWindows withStandIns(StatusMenuWindows windows) {
  if (!windows.syncStatus) windows.syncStatus = std::make_shared<SyncStatusWinController>();
  if (!windows.importWindow) windows.importWindow = ImportWindow::none();
  if (!windows.clientUpdate) windows.clientUpdate = ClientUpdate::none();
  return windows;
}

}  // namespace

StatusMenuController::UrlOpener StatusMenuController::desktopOpener() {
  return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

StatusMenuController::StatusMenuController(std::shared_ptr<DelegateState> state,
                                           std::shared_ptr<StatusDisplay> status, StatusMenuWindows windows,
                                           UrlOpener openUrl)
    : state_(std::move(state)),
      status_(std::move(status)),
      windows_(withStandIns(std::move(windows))),
      openUrl_(std::move(openUrl)),
      delegate_(DelegateActions::none()),
      menu_(std::make_unique<QMenu>()) {
  // Must come before the first display: validateMenuItems() uses the item pointers untested.
  createItems();
  menu_->setTitle(localized("applicationMenuTitle"));
  QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] { menuWillShow(); });
}

void StatusMenuController::menuWillShow() {
  validateMenuItems();
  // The exchange stands first so that the flag is cleared even during a logout or offline. After a
  // click it is true: this display skips the query, and the next one, opened from a window's menu
  // bar, finds false and asks.
  if (!std::exchange(usedAmountAsked_, false) && !loggingOut_ && state_->onlineFlag) refreshUsedAmount({});
}

// Defined here because the header only declares QMenu, and the unique_ptr needs the full type to
// delete it.
StatusMenuController::~StatusMenuController() = default;

// A null pointer puts DelegateActions::none() back, whereas setRunningWork() ignores null and
// keeps the current record.
void StatusMenuController::setDelegateActions(std::shared_ptr<DelegateActions> delegate) {
  delegate_ = delegate ? std::move(delegate) : DelegateActions::none();
}

void StatusMenuController::setRunningWork(std::shared_ptr<RunningWork> runningWork) {
  if (runningWork) runningWork_ = std::move(runningWork);
}

QMenu* StatusMenuController::menu() const { return menu_.get(); }

// Runs once, from the constructor; a second call would append every item again. The order of the
// calls is the order on screen.
void StatusMenuController::createItems() {
  using Action = void (StatusMenuController::*)();
  const auto item = [this](QMenu& in, const char* titleKey, Action action) {
    QAction* added = in.addAction(localized(titleKey));
    // The inner lambda copies this and action, as the helper is gone when the item is chosen. With
    // the action as context, the connection ends with it.
    QObject::connect(added, &QAction::triggered, added, [this, action] { (this->*action)(); });
    return added;
  };
  using C = StatusMenuController;
  QMenu& menu = *menu_;
  items_.usedAmount = menu.addAction(QStringLiteral("--"));
  items_.usedAmount->setEnabled(false);
  menu.addSeparator();
  items_.openCloudFile = item(menu, "statusMenuOpenTitle", &C::openCloudFileMenuAction);
  items_.newWindow = item(menu, "statusMenuNewWindowTitle", &C::newWindowMenuAction);
  items_.message = item(menu, "statusMenuMessageTitle", &C::messageMenuAction);
  items_.deviceInfo = item(menu, "statusMenuDeviceInfoTitle", &C::deviceInfoMenuAction);
  items_.openUserSite = item(menu, "statusMenuUserSiteTitle", &C::openUserSiteMenuAction);
  items_.syncSep = menu.addSeparator();
  items_.syncStatus = item(menu, "statusMenuSyncStatusTitle", &C::syncStatusMenuAction);
  items_.stopResumeSync = item(menu, "resumeStopMenuItemTitle", &C::stopResumeSyncMenuAction);
  items_.settingBackupSep = menu.addSeparator();
  // The settings backup item only holds the backup commands; it does nothing itself.
  QMenu* backup = new QMenu(localized("statusMenuSettingBackupTitle"), &menu);
  // addMenu() takes no ownership, so the submenu has the menu as its parent. Hiding the returned
  // action hides the backup commands with it.
  items_.settingBackup = menu.addMenu(backup);
  items_.browseBackup = item(*backup, "statusMenuBrowseBackupTitle", &C::browseBackupMenuAction);
  items_.importBackup = item(*backup, "statusMenuImportBackupTitle", &C::importBackupMenuAction);
  items_.restoreBackup = item(*backup, "statusMenuRestoreBackupTitle", &C::restoreBackupMenuAction);
  items_.cleanupSep = menu.addSeparator();
  items_.cleanup = item(menu, "statusMenuCleanupTitle", &C::cleanupMenuAction);
  menu.addSeparator();
  items_.preference = item(menu, "statusMenuPreferenceTitle", &C::preferenceMenuAction);
  items_.checkUpdate = item(menu, "statusMenuCheckUpdateTitle", &C::checkUpdateMenuAction);
  items_.help = item(menu, "statusMenuHelpTitle", &C::helpMenuAction);
  items_.agreement = item(menu, "statusMenuAgreementTitle", &C::agreementMenuAction);
  menu.addSeparator();
  items_.logout = item(menu, "statusMenuLogoutTitle", &C::logoutMenuAction);
  items_.quit = item(menu, "statusMenuQuitTitle", &C::terminateMenuAction);
}

// Only applies what statusMenuStates() decides. Each value is set both ways, so an item hidden at
// one display can return at the next.
void StatusMenuController::validateMenuItems() {
  const Server& server = Server::sharedInstance();
  const RunningWork& running = *runningWork_;
  const StatusMenuStates states = statusMenuStates(
      {server.baseSettings(), Storage::traits().offersCleanup, running.isRunning(WorkKind::Sync),
       running.isRunning(WorkKind::Backup), running.isRunning(WorkKind::BrowserTransfer)});
  for (QAction* action : {items_.settingBackup, items_.settingBackupSep})
    action->setVisible(states.settingBackupShown);
  items_.settingBackup->setEnabled(states.settingBackupShown);
  items_.message->setVisible(states.messageShown);
  items_.message->setEnabled(states.messageShown);
  for (QAction* action : {items_.stopResumeSync, items_.syncStatus, items_.syncSep})
    action->setVisible(states.syncShown);
  items_.stopResumeSync->setEnabled(states.syncShown);
  // Replaces the title given in createItems().
  items_.stopResumeSync->setText(localized(states.stopResumeSyncTitle));
  for (QAction* action : {items_.cleanup, items_.cleanupSep}) action->setVisible(states.cleanupShown);
  // Set apart from visibility, so the item can be shown greyed out.
  items_.cleanup->setEnabled(states.cleanupEnabled);
}

void StatusMenuController::newWindowMenuAction() { windows_.newCloudFileWindow(); }

void StatusMenuController::openCloudFileMenuAction() {
  const QList<std::shared_ptr<CloudFileWindow>>& windows =
      WinManager::sharedInstance().cloudFileWinControllerArray();
  if (windows.isEmpty())
    newWindowMenuAction();
  else
    windows.last()->showWindow();
}

void StatusMenuController::preferenceMenuAction() { windows_.showPreferences(); }

void StatusMenuController::syncStatusMenuAction() { windows_.syncStatus->showWindow(); }

void StatusMenuController::syncStatusImageAction() {
  syncStatusToolbarImageClicked(*state_, *windows_.syncStatus);
}

void StatusMenuController::backupStatusImageAction() {
  backupStatusToolbarImageClicked(BackupManager::sharedInstance());
}

// Not wrapped in whenOnline(), because the callback makes its own online test.
void StatusMenuController::restoreBackupMenuAction() { windows_.restoreBackupMenuAction(); }

// delegate_ is read at the moment of the call, so actions set after the menu was built take
// effect.
void StatusMenuController::terminateMenuAction() { delegate_->terminate(); }

}  // namespace kc
