/*
 * Reads the machine identifier, the login name and the kernel version from the system, turning
 * failures into an empty string or zeros.
 */
#include "Host.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QFile>
#include <cstdio>

#include "AppLog.h"

namespace kc::Host {

QString serialNumber(const QString& machineIdPath) {
  QFile file(machineIdPath);
  if (!file.open(QIODevice::ReadOnly)) {
    KC_LOG("", "Failed:IOServiceGetMatchingService");
    return {};
  }
  const QString id = QString::fromLatin1(file.readAll()).trimmed();
  if (id.isEmpty()) KC_LOG("", "Failed:IORegistryEntryCreateCFProperty");
  return id;
}

QString userName() {
  // Looks up the real user id; the entry is in storage the C library reuses, so the name is copied
  // out at once.
  const passwd* entry = getpwuid(getuid());
  if (!entry || !entry->pw_name) {
    KC_LOG("", "Failed:SCDynamicStoreCopyConsoleUser");
    return {};
  }
  return QString::fromLocal8Bit(entry->pw_name);
}

QString osVersion() {
  utsname name{};
  int major = 0, minor = 0, patch = 0;
  // Parsing stops at the first mismatch and leaves the remaining numbers 0: "6.8.0-45-generic"
  // gives 6.8.0, "6.8-rc1" gives 6.8.0, and a failed uname gives 0.0.0.
  if (uname(&name) == 0) std::sscanf(name.release, "%d.%d.%d", &major, &minor, &patch);
  return QString::asprintf("%d.%d.%d", major, minor, patch);
}

}  // namespace kc::Host
