// The preferences window's model: its toolbar of pages and the three pages it keeps itself (the
// general, bandwidth limit and account pages); the file sync and backup pages are PreferencePages
// of their own that it tells of its loading, each toolbar rebuild and their selection. There is
// no OK or Cancel: every action writes its user-defaults key at once and synchronises. The widget
// view only reads display(); tests drive the controller without one.
//
// Pages and their toolbar tags (a tag is the index of the page in the window):
//   0 general         always, first
//   1 file sync       base setting "file_sync" exactly "enable"
//   2 backup          base setting "configuration" exactly "enable"
//   3 bandwidth limit base setting "band_limitation" anything but "disable"
//   4 account         always, last
// updateToolbar() lists the tags shown in that order (no gaps), fills the bandwidth page from the
// stored keys and the account's storage type, and calls both pages' updateToolbar; a page no
// longer listed gives way to the general page. toolbarItemAction() shows a listed page and tells
// the file sync or backup page that it was chosen.
//
// General page: "displayDesktopMessage" (whether the daily check shows the service's pending
// message), launch at login (an XDG autostart item for this program's own file; no key: the box is
// read back from the items at awakeFromNib; a failure is logged and the box keeps the user's
// state), "useMonochromeIcon" (then the status item's updateMenuItem) and "informationView".
//
// Bandwidth page: in each radio pair tag 1 is no limit, tag 2 a limit ("downloadBandLimit" /
// "uploadBandLimit" YES exactly for tag 2). The account's backend decides the rest
// (StorageTraits): a value whose leading integer reaches its lowest limit is stored as typed; a
// lower one shows "errorDialogTitle" with the backend's input error message and puts the stored
// value back; where the backend limits uploads only, the download controls are off and show no
// limit, whatever the stored keys hold.
//
// Account page: "--" until first shown, then the login ID, the device name and the plan name that
// Server holds, refilled at each selection and at each rebuild while it is shown, offline too. Its
// buttons open the account site's pages "US0280" (password), "US0310" (trash) and "US0320"
// (extension filter): offline, the refusal (OnlineGuard); a failed redirect logs M-00070 and shows
// "userSiteFailMessage".
//
// Closing, by the user (windowShouldClose) or by the program (closeWindow, as at the logout and the
// quit): the editing in progress on any page ends first through the view's hook, so that the field
// being edited runs its action (validated and stored) before the window goes.
//
// Thread safety: main thread only.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace kc {

class PreferencePage;
class StatusDisplay;
struct DelegateState;

enum PreferenceTag {
  kGeneralTag = 0,
  kFileSyncTag = 1,
  kBackupTag = 2,
  kBandWidthLimitTag = 3,
  kAccountTag = 4
};

// The toolbar item's identifier of a page: "generalToolbarItem", "fileSyncToolbarItem",
// "backupToolbarItem", "bandWidthLimitToolbarItem", "accountToolbarItem".
QString preferenceToolbarItemIdentifier(int tag);

// One direction's radio pair, value field and label.
struct BandLimitControls {
  static constexpr int kNoLimitTag = 1;
  static constexpr int kLimitTag = 2;

  int selectedTag = kNoLimitTag;
  bool enabled = true;  // the radio pair and the field
  QString value;
  QString label;

  bool operator==(const BandLimitControls&) const = default;
};

struct PreferenceWinDisplay {
  QList<int> toolbarTags = {kGeneralTag, kAccountTag};
  int selectedTag = kGeneralTag;
  // General page.
  bool displayDesktopMessage = true;
  bool launchAtLogin = false;
  bool useMonochromeIcon = false;
  bool informationView = false;
  // Account page.
  QString account = QStringLiteral("--");
  QString deviceName = QStringLiteral("--");
  QString cloudPlan = QStringLiteral("--");
  // Bandwidth page.
  BandLimitControls download;
  BandLimitControls upload;

  bool operator==(const PreferenceWinDisplay&) const = default;
};

class PreferenceWinController {
 public:
  struct View {
    PreferenceWinDisplay display;
    bool visible = false;
    // Grows by one at each request to bring the window forward.
    quint64 raiseCount = 0;
  };

  // The pages must outlive the controller. programPath: the file launch at login starts.
  PreferenceWinController(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
                          PreferencePage& syncPage, PreferencePage& backupPage, QString programPath);
  PreferenceWinController(const PreferenceWinController&) = delete;
  PreferenceWinController& operator=(const PreferenceWinController&) = delete;

  // Called after every change; the view reads view() then.
  void setViewUpdate(std::function<void()> update);
  // The view's way to end the editing in progress, running the action of a field being edited.
  void setEndEditing(std::function<void()> endEditing);
  const View& view() const { return view_; }
  const PreferenceWinDisplay& display() const { return view_.display; }

  // Loading (once), the rebuild after each login, the toolbar.
  void awakeFromNib();
  void updateToolbar();
  void toolbarItemAction(int tag);

  // Opening and closing: to the front; ordered out as the application closes its sub-windows; and
  // the user's close (always allowed). Both closes end the editing first.
  void showWindow();
  void closeWindow();
  bool windowShouldClose();

  // General page.
  void displayDesktopButtonAction(bool on);
  void launchAtLoginButtonAction(bool on);
  void monochromeMenuBarItemButtonAction(bool on);
  void informationViewButtonAction(bool on);

  // Bandwidth page.
  void downloadLimitAction(int tag);
  void uploadLimitAction(int tag);
  void downloadLimitTextFieldAction(const QString& text);
  void uploadLimitTextFieldAction(const QString& text);

  // Account page.
  void changePasswordButtonAction();
  void trashButtonAction();
  void extFilterButtonAction();

 private:
  // Stores the key and synchronises.
  static void storeBool(bool value, const char* key);
  void changed();
  void updateBandwidthPage();
  // Stores the text when its leading integer reaches the backend's lowest limit; else
  // the backend's alert and the stored value back in the field.
  void storeLimitValue(BandLimitControls& controls, const QString& key, const QString& text);
  void fillAccountPage();
  void openUserSite(const QString& viewID);

  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<StatusDisplay> status_;
  PreferencePage& syncPage_;
  PreferencePage& backupPage_;
  const QString programPath_;
  std::function<void()> update_;
  std::function<void()> endEditing_;
  View view_;
};

}  // namespace kc
