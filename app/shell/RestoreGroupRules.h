// Which of the restore window's six groups a backup offers, which the account's base settings
// hide, and the route a restore or a backup download is given for the checked groups.
//
//   group        offered when                                hidden by       keys it keeps
//   basic        "desktop" present (an empty list counts)   basic_settings  desktop
//   browser      browser, browser_bookmark, browser_history, browser        those four
//                or browser_cookie present
//   network      network_wifi or network_pppoe present       network         those two
//   address book contact_addressbook present                 contact_book    contact_addressbook
//   mail         the device's import/mail has entries        e_mail          mail_account,
//                                                                            mail_summary, mail
//   iTunes       the device's import/itunes has entries      i_tunes         itunes_backup,
//                                                                            itunes_playlist, itunes
//
// The route for the checked groups starts from the backup's route without "itunes", "mail" and
// "system_application" (system applications are never restored); "mail" and "itunes" come back as
// the names of the device's import/mail and import/itunes entries, newest first, when there are
// any. With Thunderbird installed mail and the address book go together: their four keys go only
// when both are unchecked. Every other unchecked group takes its keys out; keys no group names
// stay.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <QStringList>

#include "BaseSettings.h"
#include "RestoreRequest.h"
#include "backup/KCRouteFile.h"

namespace kc {

// The four groups that depend on the backup (basic, browser, network, address book); mail and
// iTunes are false.
RestoreGroups restoreGroupsInRoute(const KCRouteFile::Route& route);

// The groups whose base setting is "disable".
RestoreGroups restoreGroupsHidden(const BaseSettingMap& baseSettings);

// mailNames, iTunesNames: the names of the device's import/mail and import/itunes entries.
KCRouteFile::Route downloadRouteDictForRestore(const KCRouteFile::Route& route, const QStringList& mailNames,
                                               const QStringList& iTunesNames, const RestoreGroups& checked,
                                               bool thunderbirdInstalled);

}  // namespace kc
