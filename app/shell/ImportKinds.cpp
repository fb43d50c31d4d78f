/*
 * One static table ties a kind's tab key, folder, setting type and base setting together, and the
 * lookups here read from it. For a device, the os picks an import list, each entry's key is looked
 * up in the table, and the entry stays only if its kind is offered.
 */
#include "ImportKinds.h"

#include <algorithm>

#include "adapters/SettingServices.h"

namespace kc {

// Built once, on the first call. importKind() hands out pointers into this list, so it must never
// be changed afterwards.
const QList<ImportKind>& importKindTable() {
  static const QList<ImportKind> kinds = {
      {QStringLiteral("browserBookmark"), QStringLiteral("browser_bookmark"), KCSettingTypeBrowserBookmark,
       QStringLiteral("browser")},
      {QStringLiteral("WiFi"), QStringLiteral("network_wifi"), KCSettingTypeNetworkWiFi,
       QStringLiteral("network")},
      {QStringLiteral("addressBook"), QStringLiteral("contact_addressbook"), KCSettingTypeAddressbook,
       QStringLiteral("contact_book")},
      {QStringLiteral("desktop"), QStringLiteral("desktop"), KCSettingTypeDesktop,
       QStringLiteral("basic_settings")},
  };
  return kinds;
}

bool importKindOffered(const ImportKind& kind, const BaseSettingMap& baseSettings) {
  // Only the exact text "disable" hides a kind. The service is not asked about a hidden one.
  return baseSettings.value(kind.baseSetting) != "disable" && settingTypeHasService(kind.settingType);
}

const ImportKind* importKind(const QString& key) {
  const QList<ImportKind>& kinds = importKindTable();
  const auto it =
      std::find_if(kinds.begin(), kinds.end(), [&](const ImportKind& kind) { return kind.key == key; });
  return it == kinds.end() ? nullptr : &*it;
}

QList<Properties::Item> importKindsOfDevice(const QString& os, const Properties& properties,
                                            const BaseSettingMap& baseSettings) {
  // Stays unset for another os, and value_or() below turns that into an empty list.
  std::optional<QList<Properties::Item>> list;
  if (os == "m")
    list = properties.macImportList();
  else if (os == "w")
    list = properties.winImportList();
  else if (os == "a")
    list = properties.andoridImportList();
  else if (os == "i")
    list = properties.iOSImportList();
  QList<Properties::Item> kinds;
  for (const Properties::Item& item : list.value_or(QList<Properties::Item>())) {
    const ImportKind* kind = importKind(item.key);
    // The device's own list entry is returned, not the table row. An unknown key such as "init"
    // finds no kind and is dropped.
    if (kind && importKindOffered(*kind, baseSettings)) kinds.append(item);
  }
  return kinds;
}

QString deviceIconName(const QString& os) {
  if (os == "w") return QStringLiteral("icon_67_32");
  if (os == "m") return QStringLiteral("icon_68_32");
  if (os == "a") return QStringLiteral("icon_69_32");
  if (os == "i") return QStringLiteral("icon_70_32");
  return {};
}

}  // namespace kc
