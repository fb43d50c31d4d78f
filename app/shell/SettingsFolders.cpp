/*
 * Checks device identifiers and joins them below the settings root; the path functions do not
 * check, so isDeviceFolderName() must come first.
 */
#include "SettingsFolders.h"

#include <algorithm>

namespace kc::SettingsFolders {

bool isDeviceFolderName(const QString& deviceID) {
  const bool hasControl = std::any_of(deviceID.cbegin(), deviceID.cend(),
                                      [](QChar c) { return c.category() == QChar::Other_Control; });
  // Only the exact names "." and ".." are refused: "..." passes, while "a/.." fails on its slash.
  return !deviceID.isEmpty() && !hasControl && !deviceID.contains(u'/') && deviceID != u"." &&
         deviceID != u"..";
}

QString deviceFolder(const QString& deviceID) { return kRoot + u'/' + deviceID; }

QString importFolder(const QString& deviceID) { return deviceFolder(deviceID) + QStringLiteral("/import"); }

QString restoreFolder(const QString& deviceID) { return deviceFolder(deviceID) + QStringLiteral("/restore"); }

}  // namespace kc::SettingsFolders
