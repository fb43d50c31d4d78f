/*
 * Answers the fixture's questions from the in-memory cloud's trash and its log of calls.
 */
#include "testsupport/MemorySyncCloud.h"

#include <QRegularExpression>

namespace kc::testing {

MemorySyncCloud::MemorySyncCloud() {
  MemoryStorage::install(cloud, StorageTestAccount::server().storageType());
}

QStringList MemorySyncCloud::trashNames() {
  QStringList names;
  // Trash entries read "<former path>#<number>".
  static const QRegularExpression trashEntry(QStringLiteral("([^/]*)#\\d+$"));
  // "/docs/a.txt#3" gives "a.txt".
  for (const QString& entry : cloud->trashPaths()) names.append(trashEntry.match(entry).captured(1));
  names.sort();
  return names;
}

std::optional<quint64> MemorySyncCloud::storedVersion(const QString& path) {
  if (!cloud->item(path)) return std::nullopt;
  // Counts the logged store calls for exactly this path; a missing item has already given nullopt,
  // even if stored earlier.
  return quint64(cloud->calls().count(QStringLiteral("store ") + path));
}

}  // namespace kc::testing
