/*
 * Filters a cloud listing down to the folders with a valid time stamp and sorts them by it.
 */
#include "backup/BackupCloudEntries.h"

#include <algorithm>

#include "DateText.h"

namespace kc {

QList<DatedCloudEntry> datedFoldersNewestFirst(const QList<CloudEntry>& listing) {
  QList<DatedCloudEntry> dated;
  for (const CloudEntry& entry : listing) {
    const QStringList fields = entry.name.split('_');
    if (!entry.isDirectory || fields.size() < 2) continue;
    const QDateTime date = Date::dateYYYYMMDDHHMMSS(fields[0]);
    // "20240131120000_m_x" gives that time and kind "m"; fields after the second are ignored here.
    if (date.isValid()) dated.append({entry, date, fields[1]});
  }
  std::stable_sort(dated.begin(), dated.end(),
                   [](const DatedCloudEntry& a, const DatedCloudEntry& b) { return a.date > b.date; });
  return dated;
}

}  // namespace kc
