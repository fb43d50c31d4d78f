/*
 * Builds the windows, dialogs, runs, timers and status menu of the shell as one set of parts, and
 * passes the application's calls on to them. The parts share one DelegateState and, for the most
 * part, one status icon. Commands from the status menu reach the windows through callbacks, and
 * the import and restore windows start their runs the same way. The status item comes and goes
 * separately, between showStatusItem() and removeStatusItem(). The parts depend on each other by
 * reference and pointer, so the order in which they are declared is also the order in which they
 * must be made.
 */
#include "ApplicationFeatures.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>
#include <algorithm>
#include <array>

#include "AppClientUpdate.h"
#include "AppLog.h"
#include "BackupSettingsPage.h"
#include "BackupSettingsPageView.h"
#include "BrowserWindowHooks.h"
#include "CleanupManager.h"
#include "CleanupWinController.h"
#include "CleanupWindowView.h"
#include "DesktopMessageWinController.h"
#include "DesktopNotifications.h"
#include "DesktopPostMessageWinController.h"
#include "DesktopPostMessageWindowView.h"
#include "Dispatch.h"
#include "ImportDialogViews.h"
#include "ImportRun.h"
#include "ImportWinController.h"
#include "ImportWindowView.h"
#include "MenuBarItem.h"
#include "MenuBarItemView.h"
#include "NewCloudFileWindow.h"
#include "PeriodicTimers.h"
#include "PreferenceWinController.h"
#include "PreferenceWindowView.h"
#include "ProgressWinController.h"
#include "ProgressWindowView.h"
#include "RestoreDialogViews.h"
#include "RestoreRun.h"
#include "RestoreWinController.h"
#include "RestoreWindowView.h"
#include "ResultDialog.h"
#include "ShellWindowViews.h"
#include "StatusIcon.h"
#include "StatusMenu.h"
#include "SyncSettingsPage.h"
#include "SyncSettingsPageView.h"
#include "SyncStatusWinController.h"
#include "TransferSession.h"
#include "WinManager.h"

namespace kc {

// C++ makes the members in the order of their declaration, whatever the order of the initializer
// list, and destroys them in reverse. The timers, for example, are given the status icon, the
// desktop message and the client update, so all three must stay declared above them. Check this
// before moving or adding a member.
struct ApplicationFeatures::Parts {
  // The argument is moved into state, the first member, so the other initializers use the member.
  // The body connects parts to each other and runs once all of them exist.
  explicit Parts(std::shared_ptr<DelegateState> delegateState)
      : state(std::move(delegateState)),
        notifications(std::make_shared<DesktopNotifications>(QDBusConnection::sessionBus(), postMessage)),
        statusIcon(std::make_shared<StatusIcon>(state, notifications)),
        timers(state, statusIcon, desktopMessage, clientUpdate),
        statusMenu(std::make_shared<StatusMenuController>(state, statusIcon, statusMenuWindows())) {
    preferences.awakeFromNib();
    CleanupManager::sharedInstance().setWindow(&cleanup);
    // The action holds its own share of the run, so the run lives at least as long as the window
    // can call it. The restore actions below do the same.
    importWindow->setImportAction(
        [run = importRun](const ImportRequest& request) { run->importButtonAction(request); });
    restore.setRunActions(
        {[run = restoreRun](const RestoreRequest& request) { run->restoreButtonAction(request); },
         [run = restoreRun](const RestoreRequest& request) { run->downloadButtonAction(request); }});
  }
  // The manager is shared by the application and can outlive these parts, so it must let go of the
  // window. This body runs before any member is destroyed, while the pointer is still good.
  ~Parts() { CleanupManager::sharedInstance().setWindow(nullptr); }

  // Called while statusMenu itself is still being made. The callbacks capture this and look at the
  // members only when they are run, so they may name statusMenu. The three shared pointers are
  // copied at once, so their members must be declared before statusMenu.
  StatusMenuWindows statusMenuWindows() {
    StatusMenuWindows windows;
    // A window's toolbar reaches the application's commands through the status menu.
    windows.newCloudFileWindow = [this] {
      newCloudFileWindow(state, statusIcon, statusMenu, statusMenu->menu());
    };
    windows.showPreferences = [this] { preferences.showWindow(); };
    windows.restoreBackupMenuAction = [this] { restore.restoreBackupMenuAction(); };
    windows.allSubWindowClose = [this] { allSubWindowClose(); };
    windows.syncStatus = syncStatus;
    windows.importWindow = importWindow;
    windows.clientUpdate = clientUpdate;
    return windows;
  }
  // The first-run offer's way to the restore window: to the front only.
  void showRestoreWindow() { restore.showWindow(); }
  // The shell's windows besides the cloud file windows, as the quit and the logout close them, in
  // the status menu's order: the preferences, the sync status, the desktop message, the restore
  // window, the import window, the desktop post-message and the cleanup.
  void allSubWindowClose() {
    preferences.closeWindow();
    syncStatus->closeWindow();
    desktopMessage->closeDesktopMessage();
    restore.closeWindow();
    importWindow->closeWindow();
    postMessage.closeWindow();
    cleanup.closeWindow();
  }

  const std::shared_ptr<DelegateState> state;
  // Not const, unlike its neighbours: setRunningWork() replaces it. Until then the application
  // uses the one made here.
  std::shared_ptr<RunningWork> runningWork = RunningWork::make();
  const std::shared_ptr<SyncStatusWinController> syncStatus = std::make_shared<SyncStatusWinController>();
  const std::shared_ptr<DesktopMessageWinController> desktopMessage =
      std::make_shared<DesktopMessageWinController>();
  // The transfers' progress window is the application's one.
  ShellWindowViews windowViews{*syncStatus, ProgressWinController::sharedInstance(), *desktopMessage};
  DesktopPostMessageWinController postMessage;
  // Each view is declared after the controller it refers to, so it is destroyed before it. The
  // same holds for the other views below.
  DesktopPostMessageWindowView postMessageView{postMessage};
  const std::shared_ptr<DesktopNotifications> notifications;
  const std::shared_ptr<StatusIcon> statusIcon;
  // The import window, and the import run behind its import action with the run's three dialogs,
  // which sit over the window.
  const std::shared_ptr<ImportWinController> importWindow = std::make_shared<ImportWinController>();
  ImportWindowView importView{*importWindow};
  const std::shared_ptr<ImportRun> importRun = ImportRun::make(state, statusIcon);
  // The dialogs take the import view as the window they sit over, so that view has to exist before
  // them and go after them.
  ImportConfirmDialog importConfirmView{importRun->importConfirmWinController(), &importView};
  ImportSelectDialog importSelectView{importRun->importSelectWinController(), &importView};
  ProgressWindowView importProgressView{importRun->importProgressWinController(), kImportProgressParts,
                                        &importView};
  // The restore window, and the restore run and backup download behind its Restore and Download.
  RestoreWinController restore{state};
  RestoreWindowView restoreView{restore};
  // Alive as long as these parts: what the restore driver posts from its thread looks at it first.
  const std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  // The driver brings the window back to the front after it restarted the programs it quit.
  const std::shared_ptr<RestoreRun> restoreRun =
      RestoreRun::make(state, statusIcon, [this, token = std::weak_ptr<bool>(alive)] {
        // The token is tested inside the posted call, not before posting: the parts may go away
        // while the call waits in the queue, and this must not be touched then.
        Dispatch::mainAsync([this, token] {
          if (token.lock()) restore.showWindow();
        });
      });
  RestoreConfirmDialog restoreConfirmView{restoreRun->restoreConfirmWinController(), &restoreView};
  ProgressWindowView restoreProgressView{restoreRun->restoreProgressWinController(), kRestoreProgressParts,
                                         &restoreView};
  ResultDialog restoreResultView{restoreRun->restoreResultWinController(), kRestoreResultTitles,
                                 &restoreView};
  const std::shared_ptr<AppClientUpdate> clientUpdate = std::make_shared<AppClientUpdate>(state);
  PeriodicTimers timers;
  CleanupWinController cleanup{CleanupManager::sharedInstance()};
  CleanupWindowView cleanupView{cleanup};
  // The preferences window over its pages; loaded (awakeFromNib) once the status menu is made.
  const std::shared_ptr<SyncSettingsPage> syncPage = std::make_shared<SyncSettingsPage>(state, statusIcon);
  const std::shared_ptr<BackupSettingsPage> backupPage = BackupSettingsPage::make(state);
  // Holds references to both pages, which are therefore declared above it.
  PreferenceWinController preferences{state, statusIcon, *syncPage, *backupPage,
                                      QCoreApplication::applicationFilePath()};
  PreferenceWindowView preferencesView{preferences, new SyncSettingsPageView(*syncPage),
                                       new BackupSettingsPageView(*backupPage)};
  // The status item's menu, and the commands a cloud file window shares with it.
  const std::shared_ptr<StatusMenuController> statusMenu;
  const std::shared_ptr<BrowserWindowHooks> browserHooks = std::make_shared<BrowserWindowHooks>();
  // The one list behind the running check, the stop at quit and the handing out of the running
  // work. A new kind of settings run must be added here to take part in all three. The pointers
  // refer into the runs and are valid as long as these parts.
  std::array<SettingsRunCycle*, 3> settingsRunCycles() {
    return {&restoreRun->runCycle(), &importRun->runCycle(), &backupPage->manualBackup().runCycle()};
  }

  // From showStatusItem() to removeStatusItem().
  std::unique_ptr<MenuBarItem> menuBarItem;
  // Refers to menuBarItem, so it is declared after it and destroyed first.
  std::unique_ptr<MenuBarItemView> menuBarItemView;
};

ApplicationFeatures::ApplicationFeatures(std::shared_ptr<DelegateState> state)
    : parts_(std::make_unique<Parts>(std::move(state))) {}

// Detaches the icon before the parts go. Others may still hold the status icon through
// statusDisplay(), and it must not keep a pointer to a destroyed item.
ApplicationFeatures::~ApplicationFeatures() { removeStatusItem(); }

void ApplicationFeatures::newWindowMenuAction() { parts_->statusMenu->newWindowMenuAction(); }

// Uses the same menu command as the fallback window in openWindowWithoutTray(), not the one for a
// new window.
void ApplicationFeatures::reopen() { parts_->statusMenu->openCloudFileMenuAction(); }

void ApplicationFeatures::showRestoreWindow() { parts_->showRestoreWindow(); }

// True as soon as one of the restore, import and manual backup cycles is running. Syncs and file
// transfers are not asked.
bool ApplicationFeatures::settingsRunRunning() {
  const auto cycles = parts_->settingsRunCycles();
  return std::ranges::any_of(cycles, [](const SettingsRunCycle* cycle) { return cycle->running(); });
}

// Goes to all three cycles, whether or not they are running.
void ApplicationFeatures::stopSettingsRunsForQuit() {
  for (SettingsRunCycle* cycle : parts_->settingsRunCycles()) cycle->stopForQuit();
}

void ApplicationFeatures::startTimer(ShellTimer timer) { parts_->timers.start(timer); }
void ApplicationFeatures::stopTimers() { parts_->timers.stopAll(); }
std::shared_ptr<RunningWork> ApplicationFeatures::runningWork() { return parts_->runningWork; }
// Everything that starts or shows work must use the same object, so it is passed to each of them
// here and kept for runningWork(). The call to TransferSession moves the pointer away and has to
// stay last; a line added after it would pass on null.
void ApplicationFeatures::setRunningWork(std::shared_ptr<RunningWork> runningWork) {
  parts_->runningWork = runningWork;
  for (SettingsRunCycle* cycle : parts_->settingsRunCycles()) cycle->setRunningWork(runningWork);
  parts_->clientUpdate->setRunningWork(runningWork);
  parts_->statusMenu->setRunningWork(runningWork);
  parts_->statusIcon->setRunningWork(runningWork);
  TransferSession::setRunningWork(std::move(runningWork));
}
void ApplicationFeatures::restartTimers() { parts_->timers.restartAll(); }
void ApplicationFeatures::checkNetworkNow(OnlineAnswer answered) {
  parts_->timers.checkNetworkNow(std::move(answered));
}

void ApplicationFeatures::showStatusItem() {
  // A second call keeps the existing item, so it may be called again freely until
  // removeStatusItem().
  if (parts_->menuBarItem) return;
  parts_->menuBarItem = std::make_unique<MenuBarItem>();
  parts_->menuBarItem->setMenu(parts_->statusMenu->menu());
  // A plain pointer is enough: the menu controller is declared before the item and outlives it.
  // The item hands over openMenu, and the controller's click handler receives it to open the menu.
  parts_->menuBarItem->setAction([menu = parts_->statusMenu.get()](const std::function<void()>& openMenu) {
    menu->menuBarItemClickAction(openMenu);
  });
  parts_->menuBarItemView = std::make_unique<MenuBarItemView>(*parts_->menuBarItem);
  // The item has to be set before the update that follows, or that update would not reach it and
  // the new item would miss the current state.
  parts_->statusIcon->setMenuBarItem(parts_->menuBarItem.get());
  parts_->statusIcon->updateMenuItem();
}

void ApplicationFeatures::openWindowWithoutTray() {
  // Without a status item there is no view to wait on, and nothing is scheduled.
  if (!parts_->menuBarItemView) return;
  // Dropped with the view, so a quit meanwhile opens nothing.
  QTimer::singleShot(kNoTrayWindowDelay, parts_->menuBarItemView.get(), [this] {
    // Asked only after the delay, because at login the tray may come up later than the
    // application.
    if (parts_->menuBarItemView->isShown()) return;
    KC_LOG("", "no tray shows the status item: the cloud file window opens");
    parts_->statusMenu->openCloudFileMenuAction();
  });
}

// The order matters: the icon drops its plain pointer first, then the view goes, which refers to
// the item, and the item last. With no item shown it has no effect on the view and item, so the
// destructor may call it again after a quit already did.
void ApplicationFeatures::removeStatusItem() {
  parts_->statusIcon->setMenuBarItem(nullptr);
  parts_->menuBarItemView.reset();
  parts_->menuBarItem.reset();
}

std::shared_ptr<StatusDisplay> ApplicationFeatures::statusDisplay() { return parts_->statusIcon; }

std::shared_ptr<SyncStatusWindow> ApplicationFeatures::syncStatusWindow() { return parts_->syncStatus; }

std::shared_ptr<SyncBrowserHooks> ApplicationFeatures::syncBrowserHooks() { return parts_->browserHooks; }

// The same object as syncBrowserHooks() gives, seen through its other interface, so sync and
// backup share one set of hooks.
std::shared_ptr<BackupBrowserHooks> ApplicationFeatures::backupBrowserHooks() { return parts_->browserHooks; }

// Null outside the time between showStatusItem() and removeStatusItem(). The pointer isn't owned
// by the caller and must not be kept past the removal.
MenuBarItem* ApplicationFeatures::menuBarItem() { return parts_->menuBarItem.get(); }

// This reference and those returned below are to parts owned here, so they must not be used after
// this object is gone.
SyncStatusWinController& ApplicationFeatures::syncStatusWinController() { return *parts_->syncStatus; }

RestoreWinController& ApplicationFeatures::restoreWinController() { return parts_->restore; }

ImportWinController& ApplicationFeatures::importWinController() { return *parts_->importWindow; }

StatusMenuController& ApplicationFeatures::statusMenu() { return *parts_->statusMenu; }

PreferenceWinController& ApplicationFeatures::preferenceWinController() { return parts_->preferences; }

BackupSettingsPage& ApplicationFeatures::backupSettingsPage() { return *parts_->backupPage; }

void ApplicationFeatures::updateToolbar() { parts_->preferences.updateToolbar(); }

void ApplicationFeatures::updateBackupDate() { parts_->backupPage->updateBackupDate(); }

// Nothing is kept here: the status menu is the only part that receives the delegate's actions.
void ApplicationFeatures::setDelegateActions(std::shared_ptr<DelegateActions> actions) {
  parts_->statusMenu->setDelegateActions(std::move(actions));
}

// The other windows are closed first, through the same function the status menu uses. Then only
// the last cloud file window in the manager's list gets orderOut(): with three open, that is the
// third. With none open the list is empty, and last() must not be called on it.
void ApplicationFeatures::closeWindowsForQuit() {
  parts_->allSubWindowClose();
  const QList<std::shared_ptr<CloudFileWindow>>& windows =
      WinManager::sharedInstance().cloudFileWinControllerArray();
  if (!windows.isEmpty()) windows.last()->orderOut();
}

}  // namespace kc
