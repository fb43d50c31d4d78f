// The kinds of settings that other devices export and this one imports, and which of them a
// device offers.
//
// Each kind has a tab identifier (the "key" of the Properties import lists), the folder its
// exports lie in (/Settings/<device>/import/<folder>), the setting type it imports as and the base
// setting that hides it when its status is "disable":
//   "browserBookmark"  "browser_bookmark"     2 (BrowserBookmark)  "browser"
//   "WiFi"             "network_wifi"         8 (NetworkWiFi)      "network"
//   "addressBook"      "contact_addressbook"  0 (Addressbook)      "contact_book"
//   "desktop"          "desktop"              11 (Desktop)         "basic_settings"
//
// A kind is offered when its base setting is not "disable" and this computer has the service it
// imports into (SettingServices.h: contacts and Wi-Fi need theirs). A device offers the entries of
// the import list of its "os" ("m" macImportList, "w" winImportList, "a" andoridImportList, "i"
// iOSImportList) whose key is one of the four kinds offered, in list order. Another "os" offers
// nothing.
//
// Thread safety: immutable tables; any thread (whether a service is there is asked at each call).
#pragma once

#include <QList>
#include <QString>

#include "BaseSettings.h"
#include "Properties.h"
#include "core/KCSettingType.h"

namespace kc {

struct ImportKind {
  QString key;
  QString folderName;
  KCSettingType settingType;
  QString baseSetting;
};

// The four kinds, in the order above.
const QList<ImportKind>& importKindTable();
// The kind of the tab identifier; nullptr for another text ("init" among them).
const ImportKind* importKind(const QString& key);

bool importKindOffered(const ImportKind& kind, const BaseSettingMap& baseSettings);
// The kinds a device of the "os" offers, as its import list names them.
QList<Properties::Item> importKindsOfDevice(const QString& os, const Properties& properties,
                                            const BaseSettingMap& baseSettings);

// The image of a device by its "os": "w" icon_67_32, "m" icon_68_32, "a" icon_69_32, "i"
// icon_70_32; empty (no icon) for another.
QString deviceIconName(const QString& os);

}  // namespace kc
