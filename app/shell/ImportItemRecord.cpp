/*
 * Turns the folder names of a cloud listing into rows for the import window and sorts them by a
 * chosen column.
 */
#include "ImportItemRecord.h"

#include <algorithm>

#include "AppLog.h"
#include "DateText.h"
#include "StringUtil.h"

namespace kc {
namespace {

// Returns a reference into the item, so comparing copies no strings; the item must outlive it.
const QString& sortKey(const ImportItemRecord& item, ImportItemColumn column) {
  switch (column) {
    case ImportItemColumn::date:
      return item.stamp;
    case ImportItemColumn::kind:
      return item.kind;
    case ImportItemColumn::application:
      return item.application;
    case ImportItemColumn::version:
      return item.version;
  }
  return item.stamp;
}

}  // namespace

std::optional<ImportItemRecord> importItemRecord(const CloudEntry& entry) {
  const QStringList fields = entry.name.split(u'_');
  // The count is checked first, as the fields are read by index. An application name containing
  // "_" would give six fields, and the item is left out.
  const QDateTime date = fields.size() == 5 ? Date::dateYYYYMMDDHHMMSS(fields[0]) : QDateTime();
  if (!entry.isDirectory || !date.isValid()) {
    KC_LOG("", "skipped import item:%s", qUtf8Printable(entry.path));
    return std::nullopt;
  }
  return ImportItemRecord{
      entry.name, entry.path, Util::humanReadable(date), Util::kindName(fields[1]), fields[3],
      fields[4],  fields[0]};
}

QList<ImportItemRecord> importItemRecords(const QList<CloudEntry>& listing) {
  QList<ImportItemRecord> items;
  for (const CloudEntry& entry : listing)
    if (std::optional<ImportItemRecord> item = importItemRecord(entry)) items.append(*item);
  return items;
}

void sortImportItems(QList<ImportItemRecord>& items, ImportItemColumn column, Qt::SortOrder order) {
  // Both directions compare strictly, so equal items precede each other in neither, as
  // std::stable_sort requires.
  std::stable_sort(items.begin(), items.end(), [&](const ImportItemRecord& a, const ImportItemRecord& b) {
    // Versions compare as text: "121.0" comes before "99.0". Stamps have a fixed width, so their
    // text order is their time order.
    const int compared = QString::compare(sortKey(a, column), sortKey(b, column));
    return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
  });
}

}  // namespace kc
