#include "SettingsFolders.h"

namespace kc::SettingsFolders {

bool isDeviceFolderName(const QString& deviceID) {
  return !deviceID.isEmpty() && !deviceID.contains(u'/') && deviceID != u"." && deviceID != u"..";
}

QString deviceFolder(const QString& deviceID) { return kRoot + u'/' + deviceID; }

QString importFolder(const QString& deviceID) { return deviceFolder(deviceID) + QStringLiteral("/import"); }

QString restoreFolder(const QString& deviceID) { return deviceFolder(deviceID) + QStringLiteral("/restore"); }

}  // namespace kc::SettingsFolders
