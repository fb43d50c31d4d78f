// Facts about this computer and its user that the account server is told. A fact that cannot be
// read is the empty string, and its failure is logged.
#pragma once

#include <QString>

namespace kc::Host {

// The machine's stable identifier, read from machineIdPath: "Failed:IOServiceGetMatchingService"
// when the file cannot be opened, "Failed:IORegistryEntryCreateCFProperty" when it holds no
// identifier.
QString serialNumber(const QString& machineIdPath = QStringLiteral("/etc/machine-id"));
// The login name of the user running the application ("Failed:SCDynamicStoreCopyConsoleUser").
QString userName();
// The running kernel's version as "major.minor.patch".
QString osVersion();

}  // namespace kc::Host
