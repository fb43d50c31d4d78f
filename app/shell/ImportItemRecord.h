// The exported items of one kind of a device, as the import window lists them: the folders in
// /Settings/<device>/import/<kind>, each named by five fields separated by "_": the export time
// "yyyyMMddHHmmss", the kind letter ("a" automatic, "m" manual), attribute flags (not shown), the
// application and its version ("20240131235959_m_1100_Firefox_121.0").
//
// A record's "date" is the time read in Japan Standard Time and written "yyyy/MM/dd HH:mm:ss" in
// the local time zone, its "kind" the word of its kind letter ("自動", "手動", empty for another
// letter). The folders are written by other devices: an entry that is not a folder, or whose name
// does not split into exactly five fields with a time that parses, is left out with a log line.
//
// The date column is ordered by the time stamps themselves: Japan time has no daylight saving,
// whereas the shown local dates of the hour the clocks go back would sort the later item first.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "CloudEntry.h"

namespace kc {

struct ImportItemRecord {
  QString name;
  QString path;  // the item folder's cloud path
  QString date;
  QString kind;
  QString application;
  QString version;
  // The name's time stamp, "yyyyMMddHHmmss" in Japan time.
  QString stamp;

  bool operator==(const ImportItemRecord&) const = default;
};

// The columns a list of items sorts by: the date by the stamp, the others by their texts.
enum class ImportItemColumn { date, kind, application, version };

std::optional<ImportItemRecord> importItemRecord(const CloudEntry& entry);
// The listing's items, in the listing's order.
QList<ImportItemRecord> importItemRecords(const QList<CloudEntry>& listing);
// Sorts by the column; equal values keep their order.
void sortImportItems(QList<ImportItemRecord>& items, ImportItemColumn column, Qt::SortOrder order);

}  // namespace kc
