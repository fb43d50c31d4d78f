/*
 * Converts sync entries to and from state file records and supplies the comparisons that tell
 * whether an item changed. The comparisons build on each other: compareModDates sets the date
 * precision, isUnchangedAgainst uses it, and isStoredAs adds the size.
 */
#include "SyncEntry.h"

#include <algorithm>

namespace kc {

QVariantMap SyncEntry::toVariantMap() const {
  return {{"path", path},
          {"name", name},
          {"isDirectory", isDirectory},
          {"modDate", modDate},
          {"size", static_cast<qlonglong>(size)}};
}

std::optional<SyncEntry> SyncEntry::fromVariantMap(const QVariantMap& record) {
  const QVariant path = record.value("path");
  const QVariant name = record.value("name");
  const QVariant isDirectory = record.value("isDirectory");
  const QVariant modDate = record.value("modDate");
  const QVariant size = record.value("size");
  // A missing key yields an invalid QVariant, whose type matches none of these, so absent and
  // mistyped values fail the same test. The size must be LongLong because toVariantMap writes it
  // as qlonglong.
  if (path.typeId() != QMetaType::QString || name.typeId() != QMetaType::QString ||
      isDirectory.typeId() != QMetaType::Bool || modDate.typeId() != QMetaType::QDateTime ||
      size.typeId() != QMetaType::LongLong) {
    return std::nullopt;
  }
  return SyncEntry{.path = path.toString(),
                   .name = name.toString(),
                   .isDirectory = isDirectory.toBool(),
                   .modDate = modDate.toDateTime(),
                   .size = static_cast<quint64>(size.toLongLong()),
                   .diskPath = {}};
}

int compareModDates(const QDateTime& a, const QDateTime& b) {
  // Dropping the fraction first makes 10.2 s and 10.9 s equal, while 10.9 s and 11.0 s still
  // differ.
  const qint64 left = a.toSecsSinceEpoch();
  const qint64 right = b.toSecsSinceEpoch();
  return left < right ? -1 : (left > right ? 1 : 0);
}

bool isUnchangedAgainst(const SyncEntry& entry, const SyncEntry& recorded) {
  return entry.path == recorded.path && entry.name == recorded.name &&
         entry.isDirectory == recorded.isDirectory && compareModDates(entry.modDate, recorded.modDate) == 0;
}

bool isStoredAs(const SyncEntry& a, const SyncEntry& b) {
  // Leaves diskPath out, unlike operator==, since the record has no such key.
  return isUnchangedAgainst(a, b) && a.size == b.size;
}

void sortEntries(QList<SyncEntry>& entries) {
  // Compares character codes, so "/a b" sorts between "/a" and "/a/b": a folder's contents need
  // not follow it directly.
  const auto byPath = [](const SyncEntry& a, const SyncEntry& b) { return a.path.compare(b.path) < 0; };
  // Listings mostly come in this order already; checking costs a comparison per entry, not a sort.
  if (!std::is_sorted(entries.cbegin(), entries.cend(), byPath))
    std::sort(entries.begin(), entries.end(), byPath);
}

bool isOfficeTemporaryFile(const QString& pathOrName) {
  return pathOrName.section('/', -1).startsWith(QStringLiteral("~$"));
}

}  // namespace kc
