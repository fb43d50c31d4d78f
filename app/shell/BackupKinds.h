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
// Contacts and network settings are read from a system service (SettingServices.h); on a computer
// where that service does not answer the kind is unavailable: shown with the reason, never
// counted as chosen. Contacts stay available while Thunderbird is installed, whose archive holds
// them with its mail.
//
// Thread safety: any thread (the user defaults and the services' look-ups are thread-safe).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
// The localized reason why a kind cannot be backed up on this computer; empty when it can, and for
// any key that is not a kind. Asks the services again at every call (one may start later).
QString unavailableReason(const QString& key);
// True when some kind is allowed (its base setting is not "disable"), not among `unavailable` and
// chosen (its key YES).
bool anyKindChosen(const BaseSettingMap& settings, const UserDefaults& defaults,
                   const QStringList& unavailable = {});
// Each kind whose base setting is "default_on" becomes YES, "default_off" NO; any other status
// leaves its key alone. Does not synchronise.
void revertToDefaults(const BaseSettingMap& settings, UserDefaults& defaults);

}  // namespace BackupKinds
}  // namespace kc
