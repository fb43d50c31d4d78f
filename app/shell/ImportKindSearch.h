// The search behind the status menu's import command: which kinds of exported settings this
// account may import, and whether any device of the account holds one.
//
// The kinds, in this order, each where it is offered (ImportKinds.h: its base setting is not
// "disable" and this computer has its service): "browser" gives
// "browser_bookmark", "network" "network_wifi", "contact_book" "contact_addressbook" and
// "basic_settings" "desktop". A device's exports of a kind lie in
// /Settings/<deviceId>/import/<kind>; devices are searched in the order given, the kinds in list
// order within each, and the search stops at the first folder that lists at least one entry. A
// device whose identifier names no folder is skipped, and a listing that fails counts as empty.
//
// Thread safety: importKinds may run on any thread; hasImportableExport lists the cloud on the calling thread
// (a thread of the pool: it blocks for each listing).
#pragma once

#include <QJsonArray>
#include <QStringList>

#include "BaseSettings.h"

namespace kc {

QStringList importKinds(const BaseSettingMap& baseSettings);

// devices: the "device" array of the account's device information.
bool hasImportableExport(const QJsonArray& devices, const QStringList& kinds);

}  // namespace kc
