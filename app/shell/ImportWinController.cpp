// The import window's opening and closing, its device outline, the preview's links and the
// import button.
#include "ImportWinController.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>

#include "Alerts.h"
#include "AppLog.h"
#include "ImportKinds.h"
#include "Server.h"
#include "SettingsFolders.h"

namespace kc {

ImportWinController::LinkOpener ImportWinController::desktopLinkOpener() {
  return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool ImportWinController::isBrowserLink(const QUrl& url) {
  // QUrl keeps the scheme in lower case, so these plain comparisons also match "HTTPS".
  return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
}

ImportWinController::ImportWinController(LinkOpener openLink) : openLink_(std::move(openLink)) {
  // Every kind gets its empty table at once, so the view finds one under each key and closing can
  // reset them all in place.
  for (const ImportKind& kind : importKindTable()) view_.display.tables.insert(kind.key, {});
}

ImportWinController::~ImportWinController() = default;

void ImportWinController::setImportAction(std::function<void(const ImportRequest&)> action) {
  importAction_ = std::move(action);
}

void ImportWinController::setViewUpdate(std::function<void()> update) { update_ = std::move(update); }

void ImportWinController::changed() {
  ImportWinDisplay& display = view_.display;
  // On the page "init" importKind gives null and the button is off. It is worked out here, before
  // the view is told, so no caller has to keep it in step.
  display.importEnabled = importKind(display.tab) && display.tables.value(display.tab).radioIndex != -1;
  if (update_) update_();
}

void ImportWinController::alert(const QString& titleKey, const QString& messageKey) {
  changed();
  Alerts::show(titleKey, messageKey, "ok");
}

// While the window stays open, showing it again only raises it; the devices are queried anew only
// after a close.
void ImportWinController::showWindow() {
  view_.visible = true;
  ++view_.raiseCount;
  changed();
  // The window becomes the main one as it comes to the front.
  windowDidBecomeMain();
}

void ImportWinController::setViewCtrl(int state) {
  view_.display.outlineEnabled = state != 0;
  changed();
}

void ImportWinController::closeWindow() {
  if (!view_.visible) return;
  windowWillClose();
}

void ImportWinController::windowWillClose() {
  view_.visible = false;
  reloadFlag_ = true;
  // The next opening may keep this list (its query refused) or follow a login to another account:
  // no choice of this one may stand then.
  for (ImportKindTable& table : view_.display.tables) table = ImportKindTable();
  itemLists_.clear();
  // This comes last because it tells the view, which must then find the tables and lists already
  // emptied.
  outlineViewSelectionDidChange(-1, -1);
}

void ImportWinController::windowDidBecomeMain() {
  if (!reloadFlag_) return;
  // Cleared before the query, so a refused one is not repeated each time the window becomes main
  // again.
  reloadFlag_ = false;
  const Result<QJsonObject> info = Server::sharedInstance().getAllDeviceInfo();
  if (!info) {
    KC_LOG("M-20000", "Failed:Server::getAllDeviceInfo:[err=%d]", info.error()->code);
    alert("errorDialogTitle", "downloadImportDataErrorMessage");
    return;
  }
  const Properties& properties = Properties::sharedInstance();
  const BaseSettingMap baseSettings = Server::sharedInstance().baseSettings();
  // The old list goes only now that the query has succeeded; the return above leaves it standing.
  deviceList_.clear();
  view_.display.devices.clear();
  for (const QJsonValue& value : info->value("device").toArray()) {
    const QJsonObject entry = value.toObject();
    ImportDevice device{entry.value("deviceId").toString(),
                        entry.value("deviceName").toString(),
                        entry.value("os").toString(),
                        {}};
    // A skipped device must be left out before either list grows: row n of deviceList_ and of the
    // display's devices have to mean the same device, since the outline's row indexes deviceList_.
    if (!SettingsFolders::isDeviceFolderName(device.deviceID)) {
      KC_LOG("", "skipped device:%s", qUtf8Printable(device.deviceID));
      continue;
    }
    device.children = importKindsOfDevice(device.os, properties, baseSettings);
    ImportDeviceNode node{device.deviceName, deviceIconName(device.os), {}};
    for (const Properties::Item& kind : device.children) node.kindNames.append(kind.name);
    deviceList_.append(device);
    view_.display.devices.append(node);
  }
  // The rows are new: nothing is chosen among them.
  outlineViewSelectionDidChange(-1, -1);
}

void ImportWinController::outlineViewSelectionDidChange(int deviceRow, int kindRow) {
  ImportWinDisplay& display = view_.display;
  // The device's row is checked first because the kind's check indexes the list with it. Rows 0
  // and -1 choose a device alone and leave the page at "init"; a kind's row without a valid device
  // counts as none.
  const bool device = deviceRow >= 0 && deviceRow < deviceList_.size();
  const bool kind = device && kindRow >= 0 && kindRow < deviceList_[deviceRow].children.size();
  display.selectedDevice = device ? deviceRow : -1;
  display.selectedKind = kind ? kindRow : -1;
  display.page.clear();
  display.tab = QStringLiteral("init");
  // The view is told while the page is "init", so the old preview is gone and the button off
  // before the kind's list is filled.
  changed();
  if (!kind) return;
  display.tab = deviceList_[deviceRow].children[kindRow].key;
  fillKindTab(display.tab);
}

void ImportWinController::linkClicked(const QUrl& url) {
  if (!isBrowserLink(url)) {
    KC_LOG("", "ignored link:%s", qUtf8Printable(url.toString()));
    return;
  }
  // A link that passed the check but could not be opened leaves only a log line, with no alert.
  if (!openLink_(url)) KC_LOG("", "Failed:NSWorkspace::openURL:[%s]", qUtf8Printable(url.toString()));
}

std::optional<ImportRequest> ImportWinController::importRequest() const {
  const ImportWinDisplay& display = view_.display;
  const ImportKind* kind = importKind(display.tab);
  if (!kind) return std::nullopt;
  const QList<ImportItemRecord> items = itemLists_.value(kind->key);
  const int row = display.tables.value(kind->key).radioIndex;
  // The row is checked against the items themselves, not only against -1: a radio index of 2 with
  // two items gives no request instead of reading past the end.
  if (row < 0 || row >= items.size()) return std::nullopt;
  return ImportRequest{items[row].path, kind->settingType};
}

void ImportWinController::importButtonAction() {
  const std::optional<ImportRequest> request = importRequest();
  // The request is built anew at the press from the current page and choice, so a press with
  // nothing chosen does nothing.
  if (request && importAction_) importAction_(*request);
}

}  // namespace kc
