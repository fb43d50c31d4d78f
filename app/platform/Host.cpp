#include "Host.h"

#include <pwd.h>
#include <unistd.h>

#include <QFile>

namespace kc::Host {

QString serialNumber() {
  QFile file(QStringLiteral("/etc/machine-id"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readAll()).trimmed();
}

QString userName() {
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

}  // namespace kc::Host
