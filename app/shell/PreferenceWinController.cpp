// The preferences window's toolbar, its opening and closing, and its general and account pages.
#include "PreferenceWinController.h"

#include "AppLog.h"
#include "BaseSettings.h"
#include "DelegateState.h"
#include "LoginItems.h"
#include "OnlineGuard.h"
#include "PreferencePage.h"
#include "Server.h"
#include "StatusDisplay.h"
#include "UserDefaults.h"
#include "UserSitePage.h"

namespace kc {
namespace {

// The tags of the pages the base settings give, in toolbar order.
QList<int> toolbarTags(const BaseSettingMap& settings) {
  // Matching on exact words gives every other value a fixed meaning. "default_on" for all three
  // settings leaves out file sync and backup, which need "enable", but keeps the bandwidth page,
  // which only "disable" removes: {0, 3, 4}.
  QList<int> tags{kGeneralTag};
  if (settings.value(QStringLiteral("file_sync")) == QLatin1String("enable")) tags.append(kFileSyncTag);
  if (settings.value(QStringLiteral("configuration")) == QLatin1String("enable")) tags.append(kBackupTag);
  if (settings.value(QStringLiteral("band_limitation")) != QLatin1String("disable"))
    tags.append(kBandWidthLimitTag);
  tags.append(kAccountTag);
  return tags;
}

}  // namespace

// The view uses these strings as the object names of its toolbar actions. A tag outside the five
// cases falls through to a null string.
QString preferenceToolbarItemIdentifier(int tag) {
  switch (tag) {
    case kGeneralTag:
      return QStringLiteral("generalToolbarItem");
    case kFileSyncTag:
      return QStringLiteral("fileSyncToolbarItem");
    case kBackupTag:
      return QStringLiteral("backupToolbarItem");
    case kBandWidthLimitTag:
      return QStringLiteral("bandWidthLimitToolbarItem");
    case kAccountTag:
      return QStringLiteral("accountToolbarItem");
  }
  return {};
}

PreferenceWinController::PreferenceWinController(std::shared_ptr<DelegateState> state,
                                                 std::shared_ptr<StatusDisplay> status,
                                                 PreferencePage& syncPage, PreferencePage& backupPage,
                                                 QString programPath)
    : state_(std::move(state)),
      status_(std::move(status)),
      syncPage_(syncPage),
      backupPage_(backupPage),
      programPath_(std::move(programPath)) {}

void PreferenceWinController::setViewUpdate(std::function<void()> update) { update_ = std::move(update); }

void PreferenceWinController::setEndEditing(std::function<void()> endEditing) {
  endEditing_ = std::move(endEditing);
}

void PreferenceWinController::storeBool(bool value, const char* key) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(value, QLatin1String(key));
  defaults.synchronize();
}

// The hook is empty until a view sets it and again after that view is destroyed, so the controller
// also runs without one. The call is synchronous and the view reads view_ during it, so a caller
// changes its fields first.
void PreferenceWinController::changed() {
  if (update_) update_();
}

// Fills the display from the stored keys and the login items, then reports once at the end. The
// toolbar keeps its initial general and account items until updateToolbar() runs.
void PreferenceWinController::awakeFromNib() {
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  PreferenceWinDisplay& display = view_.display;
  display.selectedTag = kGeneralTag;
  display.displayDesktopMessage = defaults.boolForKey(QStringLiteral("displayDesktopMessage"));
  // Without a program path there is no item to look up, so the box keeps the value it had, false
  // on a new controller.
  if (programPath_.isEmpty())
    KC_LOG("", "Failed:CFBundleCopyBundleURL");
  else
    display.launchAtLogin = ExistsLoginItem(programPath_, LoginItemList::SessionLoginItems);
  backupPage_.awakeFromNib();
  display.account = display.cloudPlan = display.deviceName = QStringLiteral("--");
  syncPage_.awakeFromNib();
  display.useMonochromeIcon = defaults.boolForKey(QStringLiteral("useMonochromeIcon"));
  display.informationView = defaults.boolForKey(QStringLiteral("informationView"));
  changed();
}

void PreferenceWinController::updateToolbar() {
  PreferenceWinDisplay& display = view_.display;
  // The new list has to be in place first: the fallback to the general page and the test for the
  // bandwidth page below both read it.
  display.toolbarTags = toolbarTags(Server::sharedInstance().baseSettings());
  // A page the new account's settings leave out is no longer shown.
  if (!display.toolbarTags.contains(display.selectedTag)) display.selectedTag = kGeneralTag;
  syncPage_.updateToolbar();
  backupPage_.updateToolbar();
  if (display.toolbarTags.contains(kBandWidthLimitTag)) updateBandwidthPage();
  // A login to another account while its page is shown.
  if (display.selectedTag == kAccountTag) fillAccountPage();
  changed();
}

void PreferenceWinController::toolbarItemAction(int tag) {
  // A tag that is not listed returns before the selection changes, and the view is not refreshed.
  if (!view_.display.toolbarTags.contains(tag)) return;
  PreferenceWinDisplay& display = view_.display;
  display.selectedTag = tag;
  // The general and bandwidth pages need no work here, since their actions and the rebuild keep
  // their fields current. Choosing the page already shown runs its branch again, which is how the
  // account page gets refilled.
  if (tag == kAccountTag) {
    fillAccountPage();
  } else if (tag == kFileSyncTag) {
    syncPage_.pageSelected();
  } else if (tag == kBackupTag) {
    backupPage_.pageSelected();
  }
  changed();
}

// Only copies what Server already holds, without a request, so it works offline. The callers
// report the change themselves.
void PreferenceWinController::fillAccountPage() {
  const Server& server = Server::sharedInstance();
  PreferenceWinDisplay& display = view_.display;
  display.account = server.loginID();
  display.cloudPlan = server.cloudPlanName();
  display.deviceName = server.deviceName();
}

void PreferenceWinController::showWindow() {
  view_.visible = true;
  // Counted even when the window is already visible, so that a repeated request still differs from
  // the state the view saw last.
  ++view_.raiseCount;
  changed();
}

void PreferenceWinController::closeWindow() {
  // Makes a second close harmless: a close event that arrives after the program closed the window
  // ends no editing and sends no refresh.
  if (!view_.visible) return;
  if (endEditing_) endEditing_();
  view_.visible = false;
  changed();
}

bool PreferenceWinController::windowShouldClose() {
  closeWindow();
  return true;
}

// The display, the stored key and the view are brought into line in that order, so the refresh
// shows the value just stored.
void PreferenceWinController::displayDesktopButtonAction(bool on) {
  view_.display.displayDesktopMessage = on;
  storeBool(on, "displayDesktopMessage");
  changed();
}

void PreferenceWinController::launchAtLoginButtonAction(bool on) {
  // The box is set and shown before the login items are touched, so the early return and both
  // failure branches leave it as the user put it.
  view_.display.launchAtLogin = on;
  changed();
  if (programPath_.isEmpty()) {
    KC_LOG("", "Failed:CFBundleCopyBundleURL");
    return;
  }
  if (on) {
    // Zero means success and skips the log. A result of -1 is logged as
    // "Failed:AddLoginItem[err=-1]"; the cast to long matches the %ld in the format.
    if (const int err = AddLoginItem(programPath_, LoginItemList::SessionLoginItems))
      KC_LOG("", "Failed:AddLoginItem[err=%ld]", long(err));
  } else if (const int err = DelLoginItem(programPath_, LoginItemList::SessionLoginItems)) {
    KC_LOG("", "Failed:DelLoginItem[err=%ld]", long(err));
  }
}

void PreferenceWinController::monochromeMenuBarItemButtonAction(bool on) {
  view_.display.useMonochromeIcon = on;
  // Stored before the status item is told, so a redraw that reads the key finds the new value.
  storeBool(on, "useMonochromeIcon");
  status_->updateMenuItem();
  changed();
}

void PreferenceWinController::informationViewButtonAction(bool on) {
  view_.display.informationView = on;
  storeBool(on, "informationView");
  changed();
}

void PreferenceWinController::changePasswordButtonAction() { openUserSite(QStringLiteral("US0280")); }

void PreferenceWinController::trashButtonAction() { openUserSite(QStringLiteral("US0310")); }

void PreferenceWinController::extFilterButtonAction() { openUserSite(QStringLiteral("US0320")); }

// The three account buttons differ only in the view ID they pass. When the guard returns false
// nothing is opened, and the guard has already dealt with the refusal.
void PreferenceWinController::openUserSite(const QString& viewID) {
  if (onlineGuard(*state_)) openUserSitePage(viewID);
}

}  // namespace kc
