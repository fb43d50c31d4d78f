// The restore window's choices: a device's backups and import folders, and a backup's route.
#include <QDir>
#include <QScopeGuard>

#include "AppLog.h"
#include "BackupKinds.h"
#include "Bundle.h"
#include "FileManagerUtil.h"
#include "ObjectFormat.h"
#include "RestoreGroupRules.h"
#include "RestoreWinController.h"
#include "Server.h"
#include "SettingsFolders.h"
#include "Storage.h"

namespace kc {
namespace {

// Turns a chosen device into a list of backups and a set of boxes the user may check. Choosing a
// device clears the old state, lists three cloud folders and picks the newest backup, whose
// downloaded route then decides the four backup groups; mail and iTunes depend on their own import
// folders instead. Offering comes first, and the steps that withhold or hide a box come after it,
// because they only take away. The reasons in unavailable_ have to be gathered before the first
// route is loaded, since loading applies them.
constexpr RestoreGroup kBackupGroups[] = {RestoreGroup::basic, RestoreGroup::browser, RestoreGroup::network,
                                          RestoreGroup::addressbook};
// Mail and iTunes are not part of a backup's route, but their system services are asked about and
// their boxes withheld like the others.
constexpr std::initializer_list<RestoreGroup> kAllGroups = {RestoreGroup::basic,   RestoreGroup::browser,
                                                            RestoreGroup::network, RestoreGroup::addressbook,
                                                            RestoreGroup::mail,    RestoreGroup::iTunes};

bool groupIn(const RestoreGroups& groups, RestoreGroup group) {
  switch (group) {
    case RestoreGroup::basic:
      return groups.basic;
    case RestoreGroup::browser:
      return groups.browser;
    case RestoreGroup::network:
      return groups.network;
    case RestoreGroup::addressbook:
      return groups.addressbook;
    case RestoreGroup::mail:
      return groups.mail;
    case RestoreGroup::iTunes:
      return groups.iTunes;
  }
  // With no default label, a compiler can warn when a new group lacks a case; this return serves
  // only a value outside the enumeration.
  return false;
}

// The backup preferences' kind of a group, whose system service it needs.
QString backupKindKey(RestoreGroup group) {
  switch (group) {
    case RestoreGroup::basic:
      return QStringLiteral("backupBasic");
    case RestoreGroup::browser:
      return QStringLiteral("backupBrowser");
    case RestoreGroup::network:
      return QStringLiteral("backupNetwork");
    case RestoreGroup::addressbook:
      return QStringLiteral("backupAddressbook");
    case RestoreGroup::mail:
      return QStringLiteral("backupMail");
    case RestoreGroup::iTunes:
      return QStringLiteral("backupiTunes");
  }
  return {};
}

// The mail or iTunes box of a device: offered with the newest entry's date and kind when the
// folder lists one.
void offerImportFolder(RestoreCheckBox& box, const QList<RestoreBackupEntry>& entries, const char* formatKey,
                       const char* emptyKey) {
  const Bundle& bundle = Bundle::mainBundle();
  // The box is not disabled here because clearDevice() has already done so before the listing.
  if (entries.isEmpty()) {
    box.title = bundle.localizedString(emptyKey);
    return;
  }
  box.enabled = true;
  // Both values go in with one arg() call, so a percent sequence inside the date is not taken for
  // the second place marker.
  box.title = bundle.localizedString(formatKey).arg(entries.first().date, entries.first().kind);
}

void removeTemporaryFolder(const QString& path) {
  // removeRecursively() also succeeds for a folder that does not exist, so a download that created
  // nothing logs no failure.
  if (!QDir(path).removeRecursively())
    KC_LOG("", "Failed:NSFileManager::removeItemAtPath:error:[%s]", qUtf8Printable(path));
}

}  // namespace

// Leaves the Restore and Download flags and the view's notification to the caller: clearDevice()
// switches both flags off itself, and the pop-up action recomputes them from the boxes still
// checked.
void RestoreWinController::clearBackup() {
  routeDict_.clear();
  for (const RestoreGroup group : kBackupGroups) {
    RestoreCheckBox& box = view_.display.checkBox(group);
    box.checked = false;
    box.enabled = false;
    box.reason.clear();
  }
}

void RestoreWinController::clearDevice() {
  restoreBasicList_.clear();
  restoreMailList_.clear();
  restoreiTunesList_.clear();
  clearBackup();
  RestoreWinDisplay& display = view_.display;
  display.popupItems.clear();
  display.popupIndex = -1;
  display.popupEnabled = false;
  // These two are outside clearBackup() on purpose of scope: they belong to the device, so a check
  // on mail survives when another backup of the same device is chosen.
  for (const RestoreGroup group : {RestoreGroup::mail, RestoreGroup::iTunes}) {
    RestoreCheckBox& box = display.checkBox(group);
    box.checked = false;
    box.enabled = false;
    box.reason.clear();
  }
  const Bundle& bundle = Bundle::mainBundle();
  display.mail.title = bundle.localizedString("restoreMailFormatText2");
  display.iTunes.title = bundle.localizedString("restoreiTunesFormatText2");
  display.restoreEnabled = false;
  display.downloadEnabled = false;
}

// Touches only the hidden flag and never sets it back to false. The enabled flag keeps its value,
// but setChecked() refuses a hidden box.
void RestoreWinController::hideByBaseSettings(std::initializer_list<RestoreGroup> groups) {
  const RestoreGroups hidden = restoreGroupsHidden(Server::sharedInstance().baseSettings());
  for (const RestoreGroup group : groups)
    if (groupIn(hidden, group)) view_.display.checkBox(group).hidden = true;
}

// Has to run after the boxes were offered, or the offer would switch them on again. Its reason
// replaces an earlier one: a network box that is both missing from the backup and without its
// service shows the service's reason.
void RestoreWinController::withholdUnavailable(std::initializer_list<RestoreGroup> groups) {
  for (const RestoreGroup group : groups) {
    const auto it = unavailable_.constFind(group);
    if (it == unavailable_.constEnd()) continue;
    RestoreCheckBox& box = view_.display.checkBox(group);
    box.enabled = false;
    box.checked = false;
    box.reason = *it;
  }
}

void RestoreWinController::tableViewSelectionDidChange(int row) {
  RestoreWinDisplay& display = view_.display;
  // windowDidBecomeMain() passes -1 to choose nothing; a row past the end of the list is treated
  // the same way.
  const bool chosen = row >= 0 && row < deviceList_.size();
  display.selectedRow = chosen ? row : -1;
  display.tab = chosen ? QStringLiteral("restore") : QStringLiteral("init");
  clearDevice();
  // Tells the view about the emptied state before the cloud calls below hold up the main thread.
  changed();
  if (!chosen) return;
  // Filled before the listings, because the first pass of the loop already loads a route and
  // loadRoute() reads this map.
  unavailable_.clear();
  for (const RestoreGroup group : kAllGroups)
    if (const QString reason = BackupKinds::unavailableReason(backupKindKey(group)); !reason.isEmpty())
      unavailable_.insert(group, reason);

  const QString deviceID = deviceList_[row].deviceID;
  const std::shared_ptr<Storage> storage = Storage::storage();
  const QString folders[] = {SettingsFolders::restoreFolder(deviceID),
                             SettingsFolders::importFolder(deviceID) + QStringLiteral("/mail"),
                             SettingsFolders::importFolder(deviceID) + QStringLiteral("/itunes")};
  // A device that never backed up may lack its own folder and its import folder, without which
  // the backend makes no folder below them: they come first (an existing folder is no error).
  const QString parents[] = {SettingsFolders::deviceFolder(deviceID), SettingsFolders::importFolder(deviceID),
                             QString()};
  // The three arrays share one index. The last parent is empty because pass 1 has already made the
  // import folder that "/itunes" lies in.
  QList<RestoreBackupEntry>* lists[] = {&restoreBasicList_, &restoreMailList_, &restoreiTunesList_};
  for (int i = 0; i < 3; ++i) {
    if (!parents[i].isEmpty()) storage->mkdir(parents[i], QDateTime());
    if (!storage->error()) storage->mkdir(folders[i], QDateTime());
    QList<CloudEntry> listing;
    if (!storage->error()) listing = storage->getList(folders[i]);
    // One check covers both mkdir calls and the listing, as each step is skipped once the storage
    // reports an error. Returning keeps what earlier passes brought: if the mail folder fails, the
    // pop-up and the backup loaded in pass 0 stay, while mail and iTunes remain off.
    if (const std::optional<Error> error = storage->error()) {
      KC_LOG("M-20010", "Failed:Storage::getList[%s]", qUtf8Printable(error->description));
      alert("errorDialogTitle", "downloadRestoreDataErrorMessage");
      return;
    }
    *lists[i] = restoreBackupEntries(listing);
    if (i == 0) {
      for (const RestoreBackupEntry& entry : restoreBasicList_)
        display.popupItems.append(formatObjects(QStringLiteral("%@ - %@"), {entry.date, entry.kind}));
      display.popupEnabled = !restoreBasicList_.isEmpty();
      changed();
      // Index 0 is the newest backup. With an empty list the bounds check returns at once and
      // popupIndex stays -1.
      restoreBasicPopupButtonAction(0);
    }
  }
  offerImportFolder(display.mail, restoreMailList_, "restoreMailFormatText", "restoreMailFormatText2");
  offerImportFolder(display.iTunes, restoreiTunesList_, "restoreiTunesFormatText",
                    "restoreiTunesFormatText2");
  // Also when the device has no backup to load: the reason shows all the same.
  withholdUnavailable(kAllGroups);
  hideByBaseSettings({RestoreGroup::mail, RestoreGroup::iTunes});
  changed();
}

void RestoreWinController::restoreBasicPopupButtonAction(int index) {
  if (index < 0 || index >= restoreBasicList_.size()) return;
  view_.display.popupIndex = index;
  clearBackup();
  // Recomputes the buttons after the backup groups were unchecked: with basic and mail checked,
  // basic is dropped but mail keeps Restore enabled.
  restoreItemCheckButtonAction();
  loadRoute(restoreBasicList_[index]);
  changed();
}

void RestoreWinController::loadRoute(const RestoreBackupEntry& backup) {
  const QString folder = Util::temporaryFile();
  // Returns before the scope guard exists, as there is no folder to remove yet.
  if (folder.isEmpty()) {
    alert("errorDialogTitle", "downloadRestoreDataErrorMessage");
    return;
  }
  // Whatever the download left, the folder goes on every path.
  const auto removeFolder = qScopeGuard([&] { removeTemporaryFolder(folder); });

  const std::shared_ptr<Storage> storage = Storage::storage();
  storage->downloadFromCloudPath(backup.path, folder, QDateTime(), 0, true, {});
  if (const std::optional<Error> error = storage->error()) {
    KC_LOG("M-20010",
           "Failed:Storage::downloadFromCloudPath:toLocalPath:modDate:fileSize:isDirectory:callback:[%s]",
           qUtf8Printable(error->description));
    alert("errorDialogTitle", "downloadRestoreDataErrorMessage");
    return;
  }
  const Result<KCRouteFile::Route> route = KCRouteFile::read(folder + QStringLiteral("/route.json"));
  // Nothing needs undoing on failure: clearBackup() has already emptied the route and switched the
  // four boxes off.
  if (!route) {
    KC_LOG("M-20010", "Failed:NSString::stringWithContentsOfFile:encoding:error:[%s]",
           qUtf8Printable(route.error()->description));
    alert("errorDialogTitle", "downloadRestoreDataErrorMessage");
    return;
  }
  routeDict_ = *route;
  const RestoreGroups offered = restoreGroupsInRoute(routeDict_);
  const QString notInBackup = Bundle::mainBundle().localizedString("restoreNotInBackupMessage");
  // If the route offers only browser, that box is enabled with an empty reason and the other three
  // are disabled with the "not in backup" text.
  for (const RestoreGroup group : kBackupGroups) {
    RestoreCheckBox& box = view_.display.checkBox(group);
    box.enabled = groupIn(offered, group);
    box.reason = box.enabled ? QString() : notInBackup;
  }
  // Follows the loop because the loop overwrites both enabled and reason for these four groups.
  withholdUnavailable(
      {RestoreGroup::basic, RestoreGroup::browser, RestoreGroup::network, RestoreGroup::addressbook});
  hideByBaseSettings(
      {RestoreGroup::basic, RestoreGroup::browser, RestoreGroup::network, RestoreGroup::addressbook});
}

}  // namespace kc
