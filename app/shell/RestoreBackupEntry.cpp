/*
 * Turns a cloud listing into the restore window's rows: each folder name is split and checked, the
 * rejects are dropped, and the rest are sorted by stamp.
 */
#include "RestoreBackupEntry.h"

#include <algorithm>

#include "AppLog.h"
#include "DateText.h"
#include "StringUtil.h"

namespace kc {

std::optional<RestoreBackupEntry> restoreBackupEntry(const CloudEntry& entry) {
  // value() gives an empty string for a field that is not there, so a name without "_" is rejected
  // below instead of being read out of bounds.
  const QStringList fields = entry.name.split(u'_');
  const QDateTime date = Date::dateYYYYMMDDHHMMSS(fields.value(0));
  if (!entry.isDirectory || !date.isValid() || fields.value(1).isEmpty()) {
    KC_LOG("", "skipped backup entry:%s", qUtf8Printable(entry.path));
    return std::nullopt;
  }
  return RestoreBackupEntry{entry.name, entry.path, Util::humanReadable(date),
                            Util::kindName(fields.value(1)), fields.value(0)};
}

int compareDate(const RestoreBackupEntry& a, const RestoreBackupEntry& b) {
  // For stamps of equal width, text order is time order: "20240201000000" against "20240131235959"
  // compares greater and so gives -1, first.
  const int order = QString::compare(a.stamp, b.stamp);
  return order < 0 ? 1 : order > 0 ? -1 : 0;
}

QList<RestoreBackupEntry> restoreBackupEntries(const QList<CloudEntry>& listing) {
  QList<RestoreBackupEntry> entries;
  for (const CloudEntry& record : listing)
    if (std::optional<RestoreBackupEntry> entry = restoreBackupEntry(record)) entries.append(*entry);
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const RestoreBackupEntry& a, const RestoreBackupEntry& b) { return compareDate(a, b) < 0; });
  return entries;
}

}  // namespace kc
