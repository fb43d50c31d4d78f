// One item of a sync root as both scans produce it and as the state file remembers it: the path
// relative to the root (beginning with "/"), the last path component, the folder flag, the
// modification date and the size in bytes (0 for local folders; the encrypted size for cloud
// files).
//
// Thread safety: a plain value; copies may be used on any thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace kc {

struct SyncEntry {
  QString path;
  QString name;
  bool isDirectory = false;
  QDateTime modDate;
  quint64 size = 0;
  // Local entries of this run: the root-relative path as the names are spelled on disk, where the
  // item is read and written; `path` (what the cloud and the state file keep) is its normal form
  // C. Empty for cloud entries and recorded ones; the state file does not store it.
  QString diskPath;

  // The record under the state file's keys "path", "name", "isDirectory", "modDate" and "size".
  QVariantMap toVariantMap() const;
  // Nullopt when a key is missing or of the wrong type.
  static std::optional<SyncEntry> fromVariantMap(const QVariantMap& record);

  bool operator==(const SyncEntry&) const = default;
};

// The cloud keeps whole seconds and the XML state file stores them, so every date comparison of
// the sync is made in whole seconds; a file whose local time has a fraction is still unchanged.
int compareModDates(const QDateTime& a, const QDateTime& b);

// True when both entries have the same path, name, folder flag and date; the size takes no part
// (a cloud copy is listed with its encrypted size).
bool isUnchangedAgainst(const SyncEntry& entry, const SyncEntry& recorded);

// True when both entries make the same record in the state file: the same path, name, folder
// flag, size and date in whole seconds.
bool isStoredAs(const SyncEntry& a, const SyncEntry& b);

// Orders entries by path with a plain case-sensitive comparison; both merge walks rely on it.
void sortEntries(QList<SyncEntry>& entries);

// True when the last path component begins with "~$" (an office program's lock file).
bool isOfficeTemporaryFile(const QString& pathOrName);

// The size of n bytes after AES encryption with PKCS#7 padding, which always adds 1 to 16 bytes.
constexpr quint64 paddedSize(quint64 n) { return (n + 16) & ~quint64(15); }

}  // namespace kc
