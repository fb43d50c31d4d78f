#include "ImportKindSearch.h"

#include <QJsonObject>
#include <memory>

#include "SettingsFolders.h"
#include "Storage.h"

namespace kc {

QStringList importKinds(const BaseSettingMap& baseSettings) {
  static const std::pair<const char*, const char*> kKinds[] = {
      {"browser", "browser_bookmark"},
      {"network", "network_wifi"},
      {"contact_book", "contact_addressbook"},
      {"basic_settings", "desktop"},
  };
  QStringList kinds;
  for (const auto& [setting, kind] : kKinds)
    if (baseSettings.value(setting) != "disable") kinds.append(kind);
  return kinds;
}

bool hasImportableExport(const QJsonArray& devices, const QStringList& kinds) {
  for (const QJsonValue& device : devices) {
    const QString deviceID = device.toObject().value("deviceId").toString();
    if (!SettingsFolders::isDeviceFolderName(deviceID)) continue;
    for (const QString& kind : kinds) {
      const std::shared_ptr<Storage> storage = Storage::storage();
      if (!storage->getList(SettingsFolders::importFolder(deviceID) + u'/' + kind).isEmpty()) return true;
    }
  }
  return false;
}

}  // namespace kc
