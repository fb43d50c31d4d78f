// The restore window's model: the account's Mac devices, the backups of the chosen one, the groups
// of settings its chosen backup and its import folders offer, and the request handed to a restore
// run or a backup download. The widget view only reads display(); tests drive it without one.
//
// Opening:
//   restoreBackupMenuAction  the status menu's item. Offline: the refusal (OnlineGuard). The
//                            account's devices are asked for; a refusal logs M-00070 and shows
//                            "errorDialogTitle" / "userSiteFailMessage" / "ok". Otherwise the window
//                            comes to the front with its device table disabled while Dispatch's pool
//                            looks, device by device in the server's order, for a Mac whose
//                            /Settings/<device>/restore lists an entry (a failed listing counts as
//                            empty): the first found enables the table; none shows
//                            "confirmDialogTitle" / "noBackupMessageText" / "ok" and leaves it off.
//   showWindow               the first-run offer: to the front only.
// Each opening after a close lists the devices again (windowDidBecomeMain; a refusal logs
// M-20010, shows "downloadRestoreDataErrorMessage", keeps the old list and lists again only after
// the next close). The table holds the Mac devices ("os" "m") in the server's order; a device
// whose identifier cannot name a folder is left out with a log line. Icons by "os": "w"
// icon_67_32, "m" icon_68_32, "a" icon_69_32, "i" icon_70_32.
//
// Choosing a device shows the tab "restore" ("init" while none is chosen), empties the backup
// lists, the route, the pop-up and the six boxes, then makes and lists its restore, import/mail
// and import/itunes folders in that order with one storage object, the device's own folder and
// its import folder made first where missing (a failure logs M-20010, shows
// "downloadRestoreDataErrorMessage" and leaves the later folders unread). The pop-up lists the
// restore folder's backups newest first, titled "%@ - %@" with their date and kind, and the newest
// is chosen; the mail and iTunes boxes are offered when their folders list an entry, titled
// "restoreMailFormatText" / "restoreiTunesFormatText" with the newest one's date and kind, else
// "restoreMailFormatText2" / "restoreiTunesFormatText2".
//
// Choosing a backup unchecks and disables the four backup groups and empties the route first, so a
// failed load never leaves an earlier backup's route behind; then the backup's folder is
// downloaded into a fresh temporary folder and its "route.json" read (KCRouteFile::read: only
// setting-type folder keys and one-component names). A failed download, read or parse logs M-20010
// and shows "downloadRestoreDataErrorMessage". The temporary folder is removed on every path.
// RestoreGroupRules say which boxes a route offers and which the base settings hide; a hidden box
// stays hidden while the program runs. As on the preferences' backup page, a kind whose system
// service does not answer here (contacts without an address book service or Thunderbird, network
// settings without NetworkManager) is never offered: its box shows off and unchecked with the
// reason, whatever the backup holds, so neither its safety backup nor its restore runs; the
// services are asked again at each choice of a device. A box of the backup's groups that the
// chosen backup does not hold says so. Restore and Download are enabled while a box is checked.
//
// Restore and Download hand a RestoreRequest (the chosen device, the checked groups, the route
// for them and whether Thunderbird is installed) to the run actions given with setRunActions();
// without them the buttons do nothing.
//
// Thread safety: main thread only. The device query, the listings and the route download run on
// the main thread, as the window's actions; only the menu action's search runs on the pool, with
// its own storage objects, and comes back on the main queue (dropped once the controller is gone).
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "RestoreBackupEntry.h"
#include "RestoreRequest.h"
#include "backup/KCRouteFile.h"

class QJsonArray;

namespace kc {

struct DelegateState;

enum class RestoreGroup { basic, browser, network, addressbook, mail, iTunes };

struct RestoreCheckBox {
  QString title;
  bool enabled = false;
  bool checked = false;
  bool hidden = false;
  // Why a box is off: its kind has no system service on this computer (BackupKinds.h), or the
  // chosen backup holds none of it. Empty while it is offered, and while nothing is loaded.
  QString reason;

  bool operator==(const RestoreCheckBox&) const = default;
};

struct RestoreDeviceRow {
  QString name;
  QString iconName;  // empty: no icon

  bool operator==(const RestoreDeviceRow&) const = default;
};

struct RestoreWinDisplay {
  QString tab = QStringLiteral("init");  // "init" or "restore"
  QList<RestoreDeviceRow> devices;
  int selectedRow = -1;
  bool tableEnabled = true;
  QStringList popupItems;
  int popupIndex = -1;
  bool popupEnabled = false;
  RestoreCheckBox basic, browser, network, addressbook, mail, iTunes;
  bool restoreEnabled = false;
  bool downloadEnabled = false;

  RestoreCheckBox& checkBox(RestoreGroup group);
  const RestoreCheckBox& checkBox(RestoreGroup group) const;
  bool operator==(const RestoreWinDisplay&) const = default;
};

struct RestoreDevice {
  QString deviceID;
  QString deviceName;
  QString os;

  bool operator==(const RestoreDevice&) const = default;
};

// What the Restore and Download buttons start: the restore run and the backup download; either
// may be empty.
struct RestoreRunActions {
  std::function<void(const RestoreRequest&)> restore;
  std::function<void(const RestoreRequest&)> download;
};

class RestoreWinController {
 public:
  struct View {
    RestoreWinDisplay display;
    bool visible = false;
    // Grows by one at each request to bring the window forward.
    quint64 raiseCount = 0;
  };

  explicit RestoreWinController(std::shared_ptr<DelegateState> state);
  ~RestoreWinController();
  RestoreWinController(const RestoreWinController&) = delete;
  RestoreWinController& operator=(const RestoreWinController&) = delete;

  void setRunActions(RestoreRunActions actions);
  // Called after every change; the view reads view() then.
  void setViewUpdate(std::function<void()> update);
  const View& view() const { return view_; }
  const RestoreWinDisplay& display() const { return view_.display; }

  // The window's state.
  bool reloadFlag() const { return reloadFlag_; }
  const QList<RestoreDevice>& deviceList() const { return deviceList_; }
  const QList<RestoreBackupEntry>& restoreBasicList() const { return restoreBasicList_; }
  const QList<RestoreBackupEntry>& restoreMailList() const { return restoreMailList_; }
  const QList<RestoreBackupEntry>& restoreiTunesList() const { return restoreiTunesList_; }
  // The chosen backup's route, which also holds the fifteen path lists: a key's list is absent
  // when route.json had no such member.
  const KCRouteFile::Route& routeDict() const { return routeDict_; }
  std::optional<QStringList> pathList(const QString& folderKey) const;

  // Opening and closing.
  void restoreBackupMenuAction();
  void showWindow();
  void closeWindow();
  void windowDidBecomeMain();
  void windowWillClose();
  void cancelButtonAction();

  // The user's choices.
  void tableViewSelectionDidChange(int row);
  void restoreBasicPopupButtonAction(int index);
  void setChecked(RestoreGroup group, bool checked);
  void restoreItemCheckButtonAction();
  void setViewCtrl(bool enabled);

  RestoreGroups checkedGroups() const;
  KCRouteFile::Route downloadRouteDictForRestore() const;
  // The request for the chosen device and groups; nullopt while no device is chosen.
  std::optional<RestoreRequest> restoreRequest() const;
  void restoreButtonAction();
  void downloadButtonAction();

 private:
  void changed();
  // Shows the alert after the view has caught up.
  void alert(const QString& titleKey, const QString& messageKey);
  QList<RestoreDevice> macDevices(const QJsonArray& devices) const;
  // Empties what a chosen device or backup brought: lists, route, pop-up, boxes, buttons.
  void clearDevice();
  void clearBackup();
  void loadRoute(const RestoreBackupEntry& backup);
  KCRouteFile::Route routeForCheckedGroups(bool thunderbirdInstalled) const;
  void hideByBaseSettings(std::initializer_list<RestoreGroup> groups);
  // Turns off the boxes of the kinds that have no system service here, with the reason.
  void withholdUnavailable(std::initializer_list<RestoreGroup> groups);

  const std::shared_ptr<DelegateState> state_;
  RestoreRunActions runActions_;
  std::function<void()> update_;
  View view_;
  bool reloadFlag_ = true;
  QList<RestoreDevice> deviceList_;
  QList<RestoreBackupEntry> restoreBasicList_;
  QList<RestoreBackupEntry> restoreMailList_;
  QList<RestoreBackupEntry> restoreiTunesList_;
  KCRouteFile::Route routeDict_;
  // Why each group without its system service is withheld; asked at each choice of a device.
  QMap<RestoreGroup, QString> unavailable_;
  // Dropped with the controller, so that a late search result sees it is gone.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kc
