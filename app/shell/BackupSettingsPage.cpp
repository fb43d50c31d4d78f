/*
 * Runs the backup page of the preferences: it turns the account's base settings, the stored
 * choices and the available services into a view state, and writes the user's changes back to the
 * user defaults. updateToolbar() builds the list of rows and the reasons for unavailable kinds, on
 * which the row and button updates rely. Every path that alters the view state ends by notifying
 * the view.
 */
#include "BackupSettingsPage.h"

#include "Alerts.h"
#include "BackupKinds.h"
#include "DateText.h"
#include "Dispatch.h"
#include "IntegerText.h"
#include "Server.h"
#include "UserDefaults.h"

namespace kc {
namespace {

constexpr int kLeastInterval = 12;

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

}  // namespace

// The page has to be owned by a shared_ptr, because updateBackupDate() relies on weak_from_this().
std::shared_ptr<BackupSettingsPage> BackupSettingsPage::make(std::shared_ptr<DelegateState> state,
                                                             const Properties& properties) {
  return std::make_shared<BackupSettingsPage>(PassKey{}, std::move(state), properties);
}

void BackupSettingsPage::awakeFromNib() {
  view_.backupOn = defaults().boolForKey("backupFlag");
  view_.interval = defaults().stringForKey("backupInterval");
  changed();
}

void BackupSettingsPage::updateToolbar() {
  backupList_ = BackupKinds::shownItems(properties_.backupList().value_or(QList<Properties::Item>()),
                                        Server::sharedInstance().baseSettings());
  // Reasons are collected anew before the rows and the button are updated, as both read them; a
  // service that has started since then frees its kind here.
  unavailable_.clear();
  for (const Properties::Item& item : backupList_)
    if (const QString reason = BackupKinds::unavailableReason(item.key); !reason.isEmpty())
      unavailable_.insert(item.key, reason);
  reloadRows();
  updateBackupNowButton();
}

void BackupSettingsPage::pageSelected() { updateBackupDate(); }

void BackupSettingsPage::backupCheckButtonAction(bool on) {
  defaults().setBool(on, "backupFlag");
  defaults().synchronize();
  view_.backupOn = on;
  changed();
}

void BackupSettingsPage::backupIntervalTextFieldAction(const QString& text) {
  // The limit is inclusive: "12" is stored and "11" is refused. What gets stored is the text as
  // entered, not the parsed number.
  if (leadingInteger(text) >= kLeastInterval) {
    defaults().setObject(text, "backupInterval");
    defaults().synchronize();
    view_.interval = text;
  } else {
    Alerts::show("errorDialogTitle", "backupIntervalInputMessage", "ok");
    // Puts the last accepted value back in place of the refused entry.
    view_.interval = defaults().stringForKey("backupInterval");
  }
  changed();
}

void BackupSettingsPage::revertDefaultButtonAction() {
  BackupKinds::revertToDefaults(Server::sharedInstance().baseSettings(), defaults());
  defaults().synchronize();
  reloadRows();
  updateBackupNowButton();
}

void BackupSettingsPage::updateBackupNowButton() {
  view_.backupNowEnabled =
      BackupKinds::anyKindChosen(Server::sharedInstance().baseSettings(), defaults(), unavailable_.keys());
  changed();
}

void BackupSettingsPage::updateBackupDate() {
  if (Dispatch::isMainThread()) {
    showBackupDates();
    return;
  }
  // A weak reference lets the page go away before the main thread gets to this; the update is then
  // dropped.
  Dispatch::mainAsync([weak = weak_from_this()] {
    if (const std::shared_ptr<BackupSettingsPage> self = weak.lock()) self->showBackupDates();
  });
}

void BackupSettingsPage::showBackupDates() {
  const auto show = [](const char* key, QString& field) {
    const QDateTime date = defaults().objectForKey(QLatin1String(key)).toDateTime();
    // A date that was never stored is invalid and leaves the field as it was.
    if (date.isValid()) field = Util::humanReadable(date);
  };
  show("lastAutoBackupDate", view_.lastAutoBackupDate);
  show("lastManualBackupDate", view_.lastManualBackupDate);
  changed();
}

void BackupSettingsPage::setObjectValue(bool checked, int row) {
  // The same row number indexes backupList_ and view_.rows, which reloadRows() fills one for one.
  // Unavailable kinds refuse the change, so their stored choice survives.
  if (row < 0 || row >= backupList_.size() || unavailable_.contains(backupList_[row].key)) return;
  defaults().setBool(checked, backupList_[row].key);
  defaults().synchronize();
  view_.rows[row].checked = checked;
  updateBackupNowButton();
}

void BackupSettingsPage::reloadRows() {
  view_.rows.clear();
  for (const Properties::Item& item : backupList_) {
    const QString reason = unavailable_.value(item.key);
    // An unavailable kind appears unchecked even when its stored choice is YES; that choice is not
    // overwritten and shows again once the reason is gone.
    view_.rows.append({item.name, reason.isEmpty() && defaults().boolForKey(item.key), reason});
  }
  changed();
}

void BackupSettingsPage::changed() {
  if (update_) update_();
}

}  // namespace kc
