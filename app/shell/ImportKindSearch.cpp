/*
 * Maps base settings to the folder names of the kinds on offer, then probes devices for one of
 * those folders that holds an entry.
 */
#include "ImportKindSearch.h"

#include <QJsonObject>
#include <memory>

#include "ImportKinds.h"
#include "SettingsFolders.h"
#include "Storage.h"

namespace kc {

QStringList importKinds(const BaseSettingMap& baseSettings) {
  QStringList kinds;
  for (const ImportKind& kind : importKindTable())
    if (importKindOffered(kind, baseSettings)) kinds.append(kind.folderName);
  return kinds;
}

bool hasImportableExport(const QJsonArray& devices, const QStringList& kinds) {
  for (const QJsonValue& device : devices) {
    const QString deviceID = device.toObject().value("deviceId").toString();
    // A value without a text deviceId reads as an empty string here, so this check runs before a
    // path is built.
    if (!SettingsFolders::isDeviceFolderName(deviceID)) continue;
    for (const QString& kind : kinds) {
      const std::shared_ptr<Storage> storage = Storage::storage();
      if (!storage->getList(SettingsFolders::importFolder(deviceID) + u'/' + kind).isEmpty()) return true;
    }
  }
  return false;
}

}  // namespace kc
