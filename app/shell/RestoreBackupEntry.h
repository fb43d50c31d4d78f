// The backups the restore window offers: the entries of a device's /Settings/<device>/restore,
// import/mail and import/itunes folders, each named by a time stamp, an underscore and a kind
// letter ("20240131235959_a", "20240131235959_m_1100_Mail_16.0"), further "_" parts allowed.
//
// An entry's "date" is its stamp read in Japan Standard Time and written "yyyy/MM/dd HH:mm:ss" in
// the local time zone; its "kind" is the word of its kind letter ("自動" for "a", "手動" for "m",
// empty for another letter). An entry whose stamp does not parse, or whose name has no kind
// field, can be shown neither way and is left out with a log line; so is a plain file, which no
// backup run or item is.
//
// The list is ordered by the stamps themselves: Japan time has no daylight saving, whereas the
// shown local dates of the hour the clocks go back would sort the later backup first.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "CloudEntry.h"

namespace kc {

struct RestoreBackupEntry {
  QString name;
  QString path;  // the entry's cloud path
  QString date;
  QString kind;
  // The name's time stamp, "yyyyMMddHHmmss" in Japan time.
  QString stamp;

  bool operator==(const RestoreBackupEntry&) const = default;
};

// The entry's date and kind, or nullopt (logged) when its name gives none.
std::optional<RestoreBackupEntry> restoreBackupEntry(const CloudEntry& entry);

// The order of the list: the stamps compared as strings, the result inverted (-1 when `a` comes
// first, that is when it is the later one; 0 for equal stamps).
int compareDate(const RestoreBackupEntry& a, const RestoreBackupEntry& b);

// The listing's entries that have a date and a kind, newest first; equal dates keep the
// listing's order.
QList<RestoreBackupEntry> restoreBackupEntries(const QList<CloudEntry>& listing);

}  // namespace kc
