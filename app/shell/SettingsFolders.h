// The cloud folders of a device's settings: /Settings/<device identifier> with its "import" and
// "restore" folders. A device identifier names a folder only when it is one plain path component
// (not empty, no "/", no control character or NUL, not "." or ".."); no path is ever built from
// another one.
//
// Thread safety: stateless.
#pragma once

#include <QString>

namespace kc::SettingsFolders {

inline const QString kRoot = QStringLiteral("/Settings");

bool isDeviceFolderName(const QString& deviceID);
// "/Settings/<deviceID>", "/Settings/<deviceID>/import", "/Settings/<deviceID>/restore"; only for
// an identifier isDeviceFolderName() accepts.
QString deviceFolder(const QString& deviceID);
QString importFolder(const QString& deviceID);
QString restoreFolder(const QString& deviceID);

}  // namespace kc::SettingsFolders
