// The restore window's opening and closing, its device list and its buttons.
#include "RestoreWinController.h"

#include <QJsonArray>
#include <QJsonObject>

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "DelegateState.h"
#include "Dispatch.h"
#include "ImportKinds.h"
#include "OnlineGuard.h"
#include "RestoreGroupRules.h"
#include "Server.h"
#include "SettingsFolders.h"
#include "Storage.h"
#include "adapters/KCApplication.h"

namespace kc {
namespace {

// Runs on the pool: whether one of the Mac devices' restore folders lists an entry.
bool hasMacBackup(const QList<RestoreDevice>& devices) {
  for (const RestoreDevice& device : devices) {
    // Taken anew for each device, on the pool thread, so the search does not use the storage
    // object of a main thread action.
    const std::shared_ptr<Storage> storage = Storage::storage();
    if (!storage->getList(SettingsFolders::restoreFolder(device.deviceID)).isEmpty()) return true;
  }
  return false;
}

}  // namespace

// Returns a reference to the member itself, so callers change the display by writing through it.
RestoreCheckBox& RestoreWinDisplay::checkBox(RestoreGroup group) {
  switch (group) {
    case RestoreGroup::basic:
      return basic;
    case RestoreGroup::browser:
      return browser;
    case RestoreGroup::network:
      return network;
    case RestoreGroup::addressbook:
      return addressbook;
    case RestoreGroup::mail:
      return mail;
    case RestoreGroup::iTunes:
      return iTunes;
  }
  return basic;
}

// The non-const overload only picks a member and writes nothing, so casting const away changes
// nothing, and the result is const again.
const RestoreCheckBox& RestoreWinDisplay::checkBox(RestoreGroup group) const {
  return const_cast<RestoreWinDisplay&>(*this).checkBox(group);
}

RestoreWinController::RestoreWinController(std::shared_ptr<DelegateState> state) : state_(std::move(state)) {
  const Bundle& bundle = Bundle::mainBundle();
  RestoreWinDisplay& display = view_.display;
  display.basic.title = bundle.localizedString("restoreBasicCheckTitle");
  display.browser.title = bundle.localizedString("restoreBrowserCheckTitle");
  display.network.title = bundle.localizedString("restoreNetworkCheckTitle");
  display.addressbook.title = bundle.localizedString("restoreAddressbookCheckTitle");
  // Mail and iTunes start with the text for an empty folder, the same one clearDevice() puts back.
  display.mail.title = bundle.localizedString("restoreMailFormatText2");
  display.iTunes.title = bundle.localizedString("restoreiTunesFormatText2");
}

RestoreWinController::~RestoreWinController() = default;

void RestoreWinController::setRunActions(RestoreRunActions actions) { runActions_ = std::move(actions); }

void RestoreWinController::setViewUpdate(std::function<void()> update) { update_ = std::move(update); }

void RestoreWinController::changed() {
  // Calling an empty std::function throws, and the controller can run without a view, as before
  // setViewUpdate().
  if (update_) update_();
}

void RestoreWinController::alert(const QString& titleKey, const QString& messageKey) {
  changed();
  Alerts::show(titleKey, messageKey, "ok");
}

std::optional<QStringList> RestoreWinController::pathList(const QString& folderKey) const {
  const auto it = routeDict_.constFind(folderKey);
  // Keeps an absent key apart from a key with no names, which gives an empty list instead.
  if (it == routeDict_.constEnd()) return std::nullopt;
  return *it;
}

QList<RestoreDevice> RestoreWinController::macDevices(const QJsonArray& devices) const {
  QList<RestoreDevice> macs;
  for (const QJsonValue& value : devices) {
    const QJsonObject device = value.toObject();
    // A value that is not an object becomes an empty one, so its "os" is an empty string and it is
    // skipped here too.
    if (device.value("os").toString() != "m") continue;
    const QString deviceID = device.value("deviceId").toString();
    // The identifier becomes part of cloud folder paths later on, so an unsuitable one has to be
    // dropped before it enters the list.
    if (!SettingsFolders::isDeviceFolderName(deviceID)) {
      KC_LOG("", "skipped device:%s", qUtf8Printable(deviceID));
      continue;
    }
    macs.append({deviceID, device.value("deviceName").toString(), device.value("os").toString()});
  }
  return macs;
}

void RestoreWinController::restoreBackupMenuAction() {
  if (!onlineGuard(*state_)) return;
  const Result<QJsonObject> info = Server::sharedInstance().getAllDeviceInfo();
  if (!info) {
    KC_LOG("M-00070", "Failed:Server::getAllDeviceInfo:[err=%d]", info.error()->code);
    Alerts::show("errorDialogTitle", "userSiteFailMessage", "ok");
    return;
  }
  // May ask for the devices a second time when a reload is due. The search below still works on
  // the answer fetched above.
  showWindow();
  // Comes before the search is queued, so the result, which arrives later on the main queue, has
  // the last word on the table.
  setViewCtrl(false);
  // The Mac list is built here and moved into the task by capture, so the pool thread does not
  // read deviceList_.
  Dispatch::async(
      [this, alive = std::weak_ptr<bool>(alive_), macs = macDevices(info->value("device").toArray())] {
        const bool found = hasMacBackup(macs);
        Dispatch::mainAsync([this, alive, found] {
          // Has to precede any use of the controller's members. The check and the controller's
          // destruction both belong to the main thread, so the controller cannot go away between
          // this test and the calls below.
          if (alive.expired()) return;
          if (found)
            setViewCtrl(true);
          else
            alert("confirmDialogTitle", "noBackupMessageText");
        });
      });
}

void RestoreWinController::showWindow() {
  view_.visible = true;
  // A window that is already visible shows no change in the visible flag; the counter still tells
  // the view to raise it.
  ++view_.raiseCount;
  changed();
  // The window becomes the main one as it comes to the front.
  windowDidBecomeMain();
}

void RestoreWinController::closeWindow() {
  // Closing twice does nothing the second time, so the view is not notified again.
  if (!view_.visible) return;
  view_.visible = false;
  windowWillClose();
}

void RestoreWinController::cancelButtonAction() { closeWindow(); }

void RestoreWinController::windowWillClose() {
  // Repeated here for a close that did not come through closeWindow().
  view_.visible = false;
  reloadFlag_ = true;
  changed();
}

void RestoreWinController::windowDidBecomeMain() {
  if (!reloadFlag_) return;
  // Cleared before the query, so that a refusal does not repeat the query and its alert each time
  // the window becomes main again.
  reloadFlag_ = false;
  const Result<QJsonObject> info = Server::sharedInstance().getAllDeviceInfo();
  if (!info) {
    KC_LOG("M-20010", "Failed:Server::getAllDeviceInfo:[err=%d]", info.error()->code);
    alert("errorDialogTitle", "downloadRestoreDataErrorMessage");
    return;
  }
  // The display rows are built from this list in the same order, so a row number from the table
  // indexes both.
  deviceList_ = macDevices(info->value("device").toArray());
  view_.display.devices.clear();
  for (const RestoreDevice& device : deviceList_)
    view_.display.devices.append({device.deviceName, deviceIconName(device.os)});
  // The rows are new: nothing is chosen among them.
  tableViewSelectionDidChange(-1);
}

void RestoreWinController::setViewCtrl(bool enabled) {
  view_.display.tableEnabled = enabled;
  changed();
}

void RestoreWinController::setChecked(RestoreGroup group, bool checked) {
  RestoreCheckBox& box = view_.display.checkBox(group);
  // Guards the model itself, so a stale click or a direct call cannot check a box that is off or
  // hidden.
  if (!box.enabled || box.hidden) return;
  box.checked = checked;
  restoreItemCheckButtonAction();
}

void RestoreWinController::restoreItemCheckButtonAction() {
  // Recomputed from all six boxes rather than from the one that changed: unchecking basic leaves
  // the buttons on while mail is still checked.
  const bool any = checkedGroups().any();
  view_.display.restoreEnabled = any;
  view_.display.downloadEnabled = any;
  changed();
}

RestoreGroups RestoreWinController::checkedGroups() const {
  const RestoreWinDisplay& display = view_.display;
  // The braces fill RestoreGroups by position, so this order has to follow that struct's members;
  // two swapped flags would go unnoticed by the compiler.
  return {display.basic.checked,       display.browser.checked, display.network.checked,
          display.addressbook.checked, display.mail.checked,    display.iTunes.checked};
}

KCRouteFile::Route RestoreWinController::downloadRouteDictForRestore() const {
  return routeForCheckedGroups(KCApplication::thunderbirdInstalled());
}

KCRouteFile::Route RestoreWinController::routeForCheckedGroups(bool thunderbirdInstalled) const {
  const auto names = [](const QList<RestoreBackupEntry>& entries) {
    QStringList list;
    for (const RestoreBackupEntry& entry : entries) list.append(entry.name);
    return list;
  };
  // The kc:: prefix is needed because the member function of the same name hides the free one
  // inside this class. The full mail and iTunes name lists are passed along with the checked
  // groups, whether or not those two boxes are checked.
  return kc::downloadRouteDictForRestore(routeDict_, names(restoreMailList_), names(restoreiTunesList_),
                                         checkedGroups(), thunderbirdInstalled);
}

std::optional<RestoreRequest> RestoreWinController::restoreRequest() const {
  const int row = view_.display.selectedRow;
  // Covers both -1, while nothing is chosen, and a row that no longer fits the list.
  if (row < 0 || row >= deviceList_.size()) return std::nullopt;
  RestoreRequest request;
  request.deviceID = deviceList_[row].deviceID;
  request.groups = checkedGroups();
  // Read once: the route and the run's types must agree on whether mail goes with the contacts.
  request.thunderbirdInstalled = KCApplication::thunderbirdInstalled();
  request.route = routeForCheckedGroups(request.thunderbirdInstalled);
  return request;
}

void RestoreWinController::restoreButtonAction() {
  const std::optional<RestoreRequest> request = restoreRequest();
  // A request exists as soon as a device is chosen, even with no box checked, so the button's flag
  // is tested as well. The action gets a complete request and need not read the controller again.
  if (request && view_.display.restoreEnabled && runActions_.restore) runActions_.restore(*request);
}

void RestoreWinController::downloadButtonAction() {
  const std::optional<RestoreRequest> request = restoreRequest();
  if (request && view_.display.downloadEnabled && runActions_.download) runActions_.download(*request);
}

}  // namespace kc
