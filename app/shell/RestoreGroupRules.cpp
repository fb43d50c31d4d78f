/*
 * Maps the restore window's groups to route keys in both directions: from the keys a route holds
 * to the groups on offer, and from the checked groups back to the keys a download keeps. The key
 * lists below serve both directions, so a key added to one changes what is offered as well as what
 * is removed.
 */
#include "RestoreGroupRules.h"

#include <algorithm>

namespace kc {
namespace {

const QStringList kBasicKeys{"desktop"};
const QStringList kBrowserKeys{"browser_bookmark", "browser", "browser_history", "browser_cookie"};
const QStringList kNetworkKeys{"network_pppoe", "network_wifi"};
const QStringList kAddressbookKeys{"contact_addressbook"};
const QStringList kMailKeys{"mail_account", "mail_summary", "mail"};
const QStringList kITunesKeys{"itunes", "itunes_backup", "itunes_playlist"};

// One key of the list is enough, and its value is not looked at.
bool anyPresent(const KCRouteFile::Route& route, const QStringList& keys) {
  return std::any_of(keys.begin(), keys.end(), [&](const QString& key) { return route.contains(key); });
}

void removeKeys(KCRouteFile::Route& route, const QStringList& keys) {
  for (const QString& key : keys) route.remove(key);
}

}  // namespace

RestoreGroups restoreGroupsInRoute(const KCRouteFile::Route& route) {
  RestoreGroups groups;
  groups.basic = anyPresent(route, kBasicKeys);
  groups.browser = anyPresent(route, kBrowserKeys);
  groups.network = anyPresent(route, kNetworkKeys);
  groups.addressbook = anyPresent(route, kAddressbookKeys);
  return groups;
}

RestoreGroups restoreGroupsHidden(const BaseSettingMap& baseSettings) {
  // The match is exact: a setting with any other text leaves its group visible.
  const auto disabled = [&](const char* setting) { return baseSettings.value(setting) == "disable"; };
  RestoreGroups groups;
  groups.basic = disabled("basic_settings");
  groups.browser = disabled("browser");
  groups.network = disabled("network");
  groups.addressbook = disabled("contact_book");
  groups.mail = disabled("e_mail");
  groups.iTunes = disabled("i_tunes");
  return groups;
}

KCRouteFile::Route downloadRouteDictForRestore(const KCRouteFile::Route& route, const QStringList& mailNames,
                                               const QStringList& iTunesNames, const RestoreGroups& checked,
                                               bool thunderbirdInstalled) {
  KCRouteFile::Route result = route;
  // The backup's own lists go first, so with no mailNames the result has no "mail" key rather than
  // the old list.
  removeKeys(result, {"itunes", "mail", "system_application"});
  if (!mailNames.isEmpty()) result.insert("mail", mailNames);
  if (!iTunesNames.isEmpty()) result.insert("itunes", iTunesNames);

  if (thunderbirdInstalled) {
    // With only mail checked, contact_addressbook stays in the route here, while the branch
    // without Thunderbird removes it.
    if (!checked.addressbook && !checked.mail) {
      removeKeys(result, kAddressbookKeys);
      removeKeys(result, kMailKeys);
    }
  } else {
    if (!checked.addressbook) removeKeys(result, kAddressbookKeys);
    if (!checked.mail) removeKeys(result, kMailKeys);
  }
  if (!checked.browser) removeKeys(result, kBrowserKeys);
  if (!checked.basic) removeKeys(result, kBasicKeys);
  if (!checked.network) removeKeys(result, kNetworkKeys);
  // The removals come after the inserts above, so an unchecked iTunes group also loses the
  // "itunes" list just added from iTunesNames.
  if (!checked.iTunes) removeKeys(result, kITunesKeys);
  return result;
}

}  // namespace kc
