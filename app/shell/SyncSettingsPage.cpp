/*
 * Turns the page's controls into stored keys and the keys back into one display record. The user
 * defaults hold the switches, userPathInfoList_ is the working copy of the user folder list, and
 * refresh() rebuilds the shown states from both before it tells the view. An action that edits a
 * setting writes it first, then drops state records or updates the watcher where folders are
 * concerned, and ends in refresh(). awakeFromNib() has to run before the list is edited, because
 * storeUserPathInfoList() writes the whole working copy over the stored one.
 */
#include "SyncSettingsPage.h"

#include <QDateTime>

#include "Alerts.h"
#include "AppLog.h"
#include "Dispatch.h"
#include "FSEventManager.h"
#include "OnlineGuard.h"
#include "Properties.h"
#include "Server.h"
#include "StatusDisplay.h"
#include "Storage.h"
#include "SyncManager.h"
#include "SyncRootTable.h"
#include "SyncRoots.h"
#include "UserDefaults.h"
#include "UserFolderRules.h"

namespace kc {
namespace {

constexpr char kUserPathInfoList[] = "userPathInfoList";

// The standard folders' check boxes by their tags, in the order the page shows them; the rest of
// each row is the sync's table.
constexpr int kCheckBoxTags[] = {0, 1, 3, 4, 5};

// A negative checkBoxTag marks a fixed root without a check box, so it is passed over. A tag
// outside the table, such as 2, gives null; the constructor, updateToolbar() and refresh()
// dereference the result unchecked, so each tag in kCheckBoxTags needs its row in kFixedSyncRoots.
const FixedSyncRoot* standardFolder(int tag) {
  for (const FixedSyncRoot& fixed : kFixedSyncRoots)
    if (fixed.checkBoxTag >= 0 && fixed.checkBoxTag == tag) return &fixed;
  return nullptr;
}

// The local folders of the fixed roots, which no user folder may overlap.
QStringList fixedRootFolders() {
  QStringList folders;
  for (const FixedSyncRoot& fixed : kFixedSyncRoots)
    if (const std::optional<QString> folder = fixedRootLocalFolder(fixed)) folders.append(*folder);
  return folders;
}

// Only the exact value "disable" counts: an id absent from the settings reads as an empty value
// and leaves its control shown.
bool disabled(const BaseSettingMap& settings, const char* id) {
  return settings.value(QLatin1String(id)) == QLatin1String("disable");
}

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// Those of them that no run synchronises now: their switch is off, or the account disables them.
QStringList switchedOffRootFolders() {
  const BaseSettingMap settings = Server::sharedInstance().baseSettings();
  QStringList folders;
  for (const FixedSyncRoot& fixed : kFixedSyncRoots) {
    // A root without a defaultsKey has no switch of its own, so only the account's setting can
    // turn it off.
    const bool off = disabled(settings, fixed.settingId) ||
                     (fixed.defaultsKey && !defaults().boolForKey(fixed.defaultsKey));
    if (const std::optional<QString> folder = fixedRootLocalFolder(fixed); off && folder)
      folders.append(*folder);
  }
  return folders;
}

// The folder's records leave the state file at once, or as the running sync ends: the sync keeps
// them until then, so no thread waits.
void removeFromSyncState(const QStringList& rootKeys) {
  // The keys are captured by value, as the closure may run after the caller's list is gone.
  Dispatch::async([rootKeys] { SyncManager::sharedInstance().removeStateRoots(rootKeys); });
}

QString entryPath(const QVariant& entry) { return entry.toMap().value("path").toString(); }

// The log gets the failing call and the error's description, while the user sees one general
// message for both cloud steps.
void refuseForCloud(const char* call, const Error& error) {
  KC_LOG("M-00054", "Failed:Storage::%s[%s]", call, qUtf8Printable(error.description));
  Alerts::show("errorDialogTitle", "userFolderMkdirErrorMessage", "ok");
}

}  // namespace

const QList<int> SyncSettingsPage::kIntervalTags{0, 60, 90, 120, 180};

SyncSettingsPage::SyncSettingsPage(std::shared_ptr<DelegateState> state,
                                   std::shared_ptr<StatusDisplay> statusDisplay)
    : state_(std::move(state)), statusDisplay_(std::move(statusDisplay)) {
  const Properties& properties = Properties::sharedInstance();
  // Only tags and titles are fixed here; hidden and checked keep their defaults until
  // updateToolbar() and refresh() fill them. A folder without a display name gets an empty title.
  for (const int tag : kCheckBoxTags)
    display_.folders.append({tag, (properties.*standardFolder(tag)->displayName)().value_or(QString())});
}

void SyncSettingsPage::awakeFromNib() {
  userPathInfoList_ = defaults().arrayForKey(kUserPathInfoList);
  defaultSyncFolder_.awakeFromNib();
  refresh();
}

void SyncSettingsPage::updateToolbar() {
  const BaseSettingMap settings = Server::sharedInstance().baseSettings();
  display_.startAtLaunchHidden = disabled(settings, "sync_startup");
  // Starts true and is cleared by the first box that stays shown: with "photo" and "animation"
  // disabled, tags 1 and 4 hide, the other three clear it, and the group remains.
  bool allDisabled = true;
  for (SyncFolderCheckBox& box : display_.folders) {
    // Hiding a box leaves its key alone, so its checked state is still read from the defaults.
    box.hidden = disabled(settings, standardFolder(box.tag)->settingId);
    allDisabled = allDisabled && box.hidden;
  }
  display_.syncBoxHidden = allDisabled;
  display_.userPathBoxHidden = disabled(settings, kUserFolderSettingId);
  refresh();
}

void SyncSettingsPage::refresh() {
  const UserDefaults& stored = defaults();
  display_.startAtLaunchChecked = stored.boolForKey("syncStartAtLaunch");
  display_.intervalTag = stored.integerForKey("syncInterval");
  for (SyncFolderCheckBox& box : display_.folders)
    box.checked = stored.boolForKey(standardFolder(box.tag)->defaultsKey);
  // Rebuilt in list order, so a display row and the same index in userPathInfoList_ mean the same
  // folder; selection, removal and check edits rely on that.
  display_.userFolders.clear();
  for (const QVariant& entry : userPathInfoList_)
    display_.userFolders.append({entryPath(entry), entry.toMap().value("check").toLongLong() != 0});
  // A selection beyond the end of the list is dropped: row 1 with one folder left becomes -1,
  // which also disables Remove.
  if (display_.selectedRow >= display_.userFolders.size()) display_.selectedRow = -1;
  display_.deleteEnabled = display_.selectedRow >= 0;
  if (viewUpdate_) viewUpdate_();
}

void SyncSettingsPage::syncStartAtLaunchCheckButtonAction(bool checked) {
  defaults().setBool(checked, "syncStartAtLaunch");
  defaults().synchronize();
  refresh();
}

void SyncSettingsPage::syncIntervalPopupButtonAction(int tag) {
  defaults().setInteger(tag, "syncInterval");
  defaults().synchronize();
  statusDisplay_->updateMenuItem();
  refresh();
}

void SyncSettingsPage::defaultSyncFolderButtonAction(int tag, bool checked) {
  // A tag without a standard folder, such as 2, stores nothing and drops no records, though the
  // watcher and the display are still brought up to date.
  if (const FixedSyncRoot* folder = standardFolder(tag)) {
    defaults().setBool(checked, folder->defaultsKey);
    if (!checked) removeFromSyncState(fixedRootStateKeys(folder->defaultsKey));
  }
  defaults().synchronize();
  FSEventManager::sharedInstance().updateWatchDir();
  refresh();
}

void SyncSettingsPage::confirmDefaultSyncFolderButtonAction() { defaultSyncFolder_.showDialog(); }

void SyncSettingsPage::addUserFolderButtonAction() {
  // The online check comes before the picker, so an offline user is not asked for a folder that
  // could not be added.
  if (!onlineGuard(*state_) || !picker_) return;
  const std::optional<QString> chosen = picker_();
  if (!chosen || chosen->isEmpty()) return;
  QStringList listed;
  // Unchecked folders are included, so a folder that is listed but switched off still counts
  // against the new one.
  for (const QVariant& entry : userPathInfoList_) listed.append(entryPath(entry));
  if (const std::optional<QString> refusal =
          userFolderRefusal(*chosen, fixedRootFolders(), switchedOffRootFolders(), listed)) {
    Alerts::show("confirmDialogTitle", *refusal, "ok");
    return;
  }
  // The cloud folder comes before the list entry: if it can't be had, the list, the defaults and
  // the watcher stay as they were.
  if (!addInCloud(userFolderCloudName(*chosen))) return;
  userPathInfoList_.append(QVariantMap{{"path", userFolderListedPath(*chosen)}, {"check", 1}});
  storeUserPathInfoList();
  FSEventManager::sharedInstance().updateWatchDir();
  refresh();
}

bool SyncSettingsPage::addInCloud(const QString& name) {
  const std::shared_ptr<Storage> storage = Storage::storage();
  if (!storage) return false;  // an unknown backend: the process is ending
  const QList<CloudEntry> entries = storage->getList(kUserFolderCloudRoot);
  // An empty listing is also what a cloud without user folders gives, so failure is read from
  // error() and not from the list.
  if (const std::optional<Error> error = storage->error()) {
    refuseForCloud("getList", *error);
    return false;
  }
  // Cloud names are brought to normal form C before comparing, so "Cafe" followed by a combining
  // acute accent matches a composed "Café" and no second folder is made. The name passed in must
  // already be in that form. A plain file of the same name does not count as a match.
  for (const CloudEntry& entry : entries)
    if (entry.isDirectory && entry.name.normalized(QString::NormalizationForm_C) == name) return true;
  storage->mkdir(QString(kUserFolderCloudRoot) + u'/' + name, QDateTime());
  if (const std::optional<Error> error = storage->error()) {
    refuseForCloud("mkdir:modDate:", *error);
    return false;
  }
  return true;
}

void SyncSettingsPage::deleteUserFolderButtonAction() {
  const int row = display_.selectedRow;
  if (row < 0 || row >= userPathInfoList_.size()) return;
  // takeAt() removes the entry and hands it back, which keeps its path for the state keys needed
  // below.
  const QString path = entryPath(userPathInfoList_.takeAt(row));
  // The index would now point at the folder that moved up: after row 0 of Foo and Bar goes, row 0
  // is Bar, and a second press would remove it.
  display_.selectedRow = -1;
  // Stored before its records go, as a run that starts after that builds its roots from the list.
  storeUserPathInfoList();
  // Its records go too: left behind, they would make a later folder of the same name look
  // deleted on one side, and the sync would remove its files on the other.
  removeFromSyncState(userFolderStateKeys(path));
  FSEventManager::sharedInstance().updateWatchDir();
  refresh();
}

// A row outside the list or an unknown column gives an empty string, not an invalid variant.
QVariant SyncSettingsPage::objectValue(const QString& column, int row) const {
  if (row < 0 || row >= userPathInfoList_.size()) return QString();
  const QVariantMap entry = userPathInfoList_[row].toMap();
  if (column == QLatin1String(kPathColumn)) return entry.value("path");
  if (column == QLatin1String(kCheckColumn)) return entry.value("check");
  return QString();
}

void SyncSettingsPage::setObjectValue(const QVariant& value, const QString& column, int row) {
  if (column != QLatin1String(kCheckColumn) || row < 0 || row >= userPathInfoList_.size()) return;
  // toMap() returns a copy, so the edited entry has to be put back into the list before it is
  // stored.
  QVariantMap entry = userPathInfoList_[row].toMap();
  // A value that can't be read as a number becomes 0 and therefore unchecks the folder.
  const qint64 check = value.toLongLong();
  entry.insert("check", check);
  userPathInfoList_[row] = entry;
  storeUserPathInfoList();
  if (check == 0) removeFromSyncState(userFolderStateKeys(entryPath(entry)));
  FSEventManager::sharedInstance().updateWatchDir();
  refresh();
}

void SyncSettingsPage::tableViewSelectionDidChange(int row) {
  // A row outside the list counts as no selection, so display_.selectedRow is either -1 or a valid
  // index.
  display_.selectedRow = row >= 0 && row < userPathInfoList_.size() ? row : -1;
  refresh();
}

void SyncSettingsPage::storeUserPathInfoList() {
  defaults().setObject(userPathInfoList_, kUserPathInfoList);
  defaults().synchronize();
}

}  // namespace kc
