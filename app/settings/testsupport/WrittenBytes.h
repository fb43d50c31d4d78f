// How many bytes this process has handed to the kernel to write so far (to files, pipes or
// sockets, cached or not): a test tells by the difference how much an operation wrote.
#pragma once

#include <QFile>
#include <QtGlobal>
#include <optional>

namespace kc::testing {

// "wchar" of /proc/self/io; nothing when that cannot be read.
inline std::optional<qint64> bytesWrittenByThisProcess() {
  QFile io(QStringLiteral("/proc/self/io"));
  if (!io.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray& line : io.readAll().split('\n')) {
    if (line.startsWith("wchar:")) return line.mid(6).trimmed().toLongLong();
  }
  return std::nullopt;
}

}  // namespace kc::testing
