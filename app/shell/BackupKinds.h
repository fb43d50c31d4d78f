// The seven kinds of settings that the backup preferences switch on and off, each a user-defaults
// key (YES: the kind takes part in backups) governed by one base setting of the account:
//   "backupBasic"        "basic_settings"
//   "backupBrowser"      "browser"
//   "backupMail"         "e_mail"
//   "backupNetwork"      "network"
//   "backupAddressbook"  "contact_book"
//   "backupApplication"  "application_list"
//   "backupiTunes"       "i_tunes"
// A base setting "disable" hides its kind; "default_on" and "default_off" also give the kind's
// default. Rows of the Properties backup list with any other key are not kinds: always shown.
//
// Thread safety: pure functions over an immutable table; any thread (the user defaults are
// thread-safe).
#pragma once

#include <QList>
#include <QString>

#include "BaseSettings.h"
#include "Properties.h"

namespace kc {

class UserDefaults;

namespace BackupKinds {

struct Kind {
  QString key;
  QString settingId;
};

// The seven kinds, in the order above.
const QList<Kind>& table();
// The base setting of a kind's key; empty for a key that is not a kind.
QString settingIdOf(const QString& key);

// The rows the backup page lists: `items` in their order, less each kind whose base setting is
// "disable".
QList<Properties::Item> shownItems(const QList<Properties::Item>& items, const BaseSettingMap& settings);
// True when some kind is both allowed (its base setting is not "disable") and chosen (its key YES).
bool anyKindChosen(const BaseSettingMap& settings, const UserDefaults& defaults);
// Each kind whose base setting is "default_on" becomes YES, "default_off" NO; any other status
// leaves its key alone. Does not synchronise.
void revertToDefaults(const BaseSettingMap& settings, UserDefaults& defaults);

}  // namespace BackupKinds
}  // namespace kc
