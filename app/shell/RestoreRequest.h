// What the restore window hands to a restore run or a backup download: the chosen Mac device, the
// groups of settings the user checked and the route of the chosen backup narrowed to those groups
// (route.json's folder keys with the item folder names to fetch from /Settings/<device>/import).
//
// Thread safety: plain values.
#pragma once

#include <QString>

#include "backup/KCRouteFile.h"

namespace kc {

// The six check boxes of the restore window.
struct RestoreGroups {
  bool basic = false;
  bool browser = false;
  bool network = false;
  bool addressbook = false;
  bool mail = false;
  bool iTunes = false;

  bool any() const { return basic || browser || network || addressbook || mail || iTunes; }
  bool operator==(const RestoreGroups&) const = default;
};

struct RestoreRequest {
  // One plain path component (SettingsFolders::isDeviceFolderName).
  QString deviceID;
  RestoreGroups groups;
  // The route for the checked groups; every key a folder key, every name one path component.
  KCRouteFile::Route route;
  // Thunderbird's profile folder exists: mail and the address book then go together.
  bool thunderbirdInstalled = false;
};

}  // namespace kc
