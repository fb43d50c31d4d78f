// The status-bar item's menu and every command in it, and the item's click action.
//
// The controller owns the QMenu and its QActions (tests drive them without showing the menu).
// Before each display (QMenu::aboutToShow) validateMenuItems() applies StatusMenuRules to them;
// the menu holds no view commands: those live in the cloud file windows' own menus. Its last
// item is the quit, which runs the delegate's quit with its confirmation.
//
// The same menu is the application menu of every cloud file window's menu bar, titled
// "applicationMenuTitle", so that each command is reached where the desktop shows no tray. Opened
// there it refreshes the storage-use item as the click does (online only, and silently: the
// offline refusal belongs to the status item's click).
//
// The commands:
//   open, new window       the newest cloud file window to the front, or a new one; a new one
//   messages, device info, user site, browse backup
//                          the service's pages "US0290" (with this device's identifier, the
//                          stored "deviceID"), "US0230", "US0030", "US0060" through the
//                          account's redirect; a failure logs M-00070 and shows
//                          "userSiteFailMessage"
//   help, terms of use     the bundle's "userSiteURL" with "/kestrumcloud/index.html#c02" and
//                          "/kestrumcloud/agreement.html", through the URL opener
//   sync status            the sync status window to the front
//   stop/resume sync       cancels the running sync, or starts one
// What runs (the sync, the backup, a cloud file window's transfer) is read from the application's
// record of running work.
//   import                 the import window, told whether a device of the account holds an
//                          export of a kind the account may import (ImportKindSearch);
//                          "noBackupMessageText" when none does
//   restore, preferences   their windows
//   cleanup                starts a cleanup of unfinished uploads, which shows its own window
//   check for updates      the client update's check on demand
//   log out                questions for a running sync and backup (or a general one); once
//                          confirmed the stored password goes, every window closes, the
//                          cancelled runs may end, the session ends and the login dialog asks
//                          again, then a new cloud file window opens
//   quit                   the delegate's quit
// Every command that may reach the network (the pages, help, terms, stop/resume sync, import,
// check for updates) first passes the online check (whenOnline): offline it has the connection
// checked and goes on once the service answers; when it does not, it logs M-99998 and shows
// "errorDialogTitle" / "offlineErrorMessage" / "ok" and does nothing else.
//
// The click action (menuBarItemClickAction) opens no menu while a logout runs, so no menu opens
// over its questions and login dialog and no second logout starts (one would return at once), nor
// while a cloud file window's transfer runs: the tray lies outside its modal progress window,
// which blocks the window's own application menu already. Otherwise the menu always opens, as a
// tray menu does: online once the storage-use item is set, so that the menu opens sized for it;
// offline at once (quit, preferences and sync status need no service), while the connection is
// checked and, when the service answers, the storage use is set in the open menu. The item reads
// "--" until the storage's figures came (asked for on the pool when the backend is logged in),
// then "usedAmountMenuText" filled with the capacity's size text and the used share in percent;
// it keeps "--" when the query fails or the capacity is 0 or less. A line set while the menu is
// open widens it, and the menu is moved to stay whole on its screen.
//
// Thread safety: main thread only. The redirects, the storage-use query and the import search
// run on Dispatch's pool and come back on the main queue. The click's storage figures and the
// online check's answers are dropped when they arrive after the controller is gone; the other results need
// nothing of it (the import search holds its window).
#pragma once

#include <QUrl>
#include <functional>
#include <memory>

#include "ApplicationActions.h"
#include "RunningWork.h"

class QAction;
class QMenu;

namespace kc {

class ClientUpdate;
class DelegateActions;
class ImportWindow;
class StatusDisplay;
class SyncStatusWinController;
struct DelegateState;

// The windows the menu opens and closes, as the application's features hold them.
struct StatusMenuWindows {
  // Opens a cloud file window and brings it to the front.
  std::function<void()> newCloudFileWindow = [] {};
  std::function<void()> showPreferences = [] {};
  // The restore window's opening from the menu, with its own online test and device search.
  std::function<void()> restoreBackupMenuAction = [] {};
  // Closes the shell's sub-windows in this order: preferences, sync status, desktop message,
  // restore, import, desktop post-message, cleanup.
  std::function<void()> allSubWindowClose = [] {};
  std::shared_ptr<SyncStatusWinController> syncStatus;
  std::shared_ptr<ImportWindow> importWindow;
  std::shared_ptr<ClientUpdate> clientUpdate;
};

// The menu's items; the separators are the ones shown and hidden with their groups.
struct StatusMenuItems {
  QAction* usedAmount = nullptr;
  QAction* openCloudFile = nullptr;
  QAction* newWindow = nullptr;
  QAction* message = nullptr;
  QAction* deviceInfo = nullptr;
  QAction* openUserSite = nullptr;
  QAction* syncSep = nullptr;
  QAction* syncStatus = nullptr;
  QAction* stopResumeSync = nullptr;
  QAction* settingBackupSep = nullptr;
  QAction* settingBackup = nullptr;
  QAction* browseBackup = nullptr;
  QAction* importBackup = nullptr;
  QAction* restoreBackup = nullptr;
  QAction* cleanupSep = nullptr;
  QAction* cleanup = nullptr;
  QAction* preference = nullptr;
  QAction* checkUpdate = nullptr;
  QAction* help = nullptr;
  QAction* agreement = nullptr;
  QAction* logout = nullptr;
  QAction* quit = nullptr;
};

class StatusMenuController : public ApplicationActions {
 public:
  // Opens an address in the user's browser; false when that was refused.
  using UrlOpener = std::function<bool(const QUrl&)>;
  // QDesktopServices::openUrl.
  static UrlOpener desktopOpener();

  StatusMenuController(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
                       StatusMenuWindows windows, UrlOpener openUrl = desktopOpener());
  ~StatusMenuController() override;
  StatusMenuController(const StatusMenuController&) = delete;
  StatusMenuController& operator=(const StatusMenuController&) = delete;

  // The delegate's quit and logout steps; DelegateActions::none() until the delegate hands its own.
  void setDelegateActions(std::shared_ptr<DelegateActions> delegate);
  // The application's record of running work; one of the controller's own until then.
  void setRunningWork(std::shared_ptr<RunningWork> runningWork);

  QMenu* menu() const;
  const StatusMenuItems& items() const { return items_; }
  // Shows, hides, enables and titles the items; runs before each display of the menu.
  void validateMenuItems();

  // The status item's click: calls `openMenu` when the menu is to open (at once, or once the
  // storage use came); never while a logout runs or a cloud file window's transfer holds its
  // modal progress window.
  void menuBarItemClickAction(const std::function<void()>& openMenu);

  // ApplicationActions.
  void newWindowMenuAction() override;
  void preferenceMenuAction() override;
  void messageMenuAction() override;
  void deviceInfoMenuAction() override;
  void syncStatusImageAction() override;
  void backupStatusImageAction() override;
  void terminateMenuAction() override;

  // The other commands.
  void openCloudFileMenuAction();
  void syncStatusMenuAction();
  void stopResumeSyncMenuAction();
  void browseBackupMenuAction();
  void importBackupMenuAction();
  void restoreBackupMenuAction();
  void checkUpdateMenuAction();
  void openUserSiteMenuAction();
  void cleanupMenuAction();
  void logoutMenuAction();
  void helpMenuAction();
  void agreementMenuAction();

 private:
  void createItems();
  // Runs a network command once the online check passed; dropped when the menu is gone by then.
  void whenOnline(std::function<void()> command);
  // The import window, and the search of the account's devices for an importable export.
  void searchImportableExports();
  // The bundle's "userSiteURL" with the path, in the browser.
  void openPublicPage(const QString& path);
  // The storage-use item reads "--", then the storage's figures once they come; `then`, when
  // given, runs after that (also when the query failed).
  void refreshUsedAmount(std::function<void()> then);
  // Before each display: the rules, and the storage use unless the click asked for it already.
  void menuWillShow();
  void showUsedAmount(quint64 usedBytes);

  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<StatusDisplay> status_;
  const StatusMenuWindows windows_;
  const UrlOpener openUrl_;
  std::shared_ptr<DelegateActions> delegate_;
  std::shared_ptr<RunningWork> runningWork_ = RunningWork::make();
  // Dropped with the controller, so that late results see it is gone.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<QMenu> menu_;
  StatusMenuItems items_;
  // Set while a logout runs: its login dialog is modal, but the status item still takes clicks.
  bool loggingOut_ = false;
  // Set by the click, which asked for the storage use already; cleared as the menu shows.
  bool usedAmountAsked_ = false;
};

}  // namespace kc
