// The sync state: for each root, what each side looked like when the last run brought a path into
// agreement. The state file "sync.plist" in the library folder is an XML property list whose top
// level holds two keys per root, the local folder path and the cloud folder path, each mapping
// root-relative paths to entry records (SyncEntry::toVariantMap). A path recorded on both sides
// was in sync when recorded.
//
// Thread safety: the functions are reentrant; a SyncState value is not locked.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "Error.h"
#include "SyncEntry.h"
#include "SyncStateFile.h"

namespace kc {

class SyncState {
 public:
  // The state stored at `filePath`; empty when the file is missing or is not a dictionary.
  // Records that are not entries are left out.
  static SyncState load(const QString& filePath);
  // The same, but nothing when the file is missing, unreadable or not a dictionary: for an edit
  // that must not make a state file where there was none, nor replace one it cannot read.
  static std::optional<SyncState> read(const QString& filePath);
  // Writes the whole state atomically; the old file stays when the write fails.
  std::optional<Error> save(const QString& filePath) const;
  // False when the state holds what the file it was read from holds, so that writing it again
  // would change nothing: a rescan of an unchanged tree skips the write. A state not read from a
  // file has changes.
  bool hasUnsavedChanges() const { return unsaved_; }

  bool contains(const QString& rootKey) const { return roots_.contains(rootKey); }
  RootState root(const QString& rootKey) const { return roots_.value(rootKey); }
  void setRoot(const QString& rootKey, const RootState& state);
  void removeRoot(const QString& rootKey) { unsaved_ |= roots_.remove(rootKey); }
  // One path of a root brought into agreement: the local side records `local`, the cloud side
  // `cloud`; a side that holds the same record already is left as it is (isStoredAs). drop()
  // forgets the path on both sides.
  void record(const QString& localKey, const QString& cloudKey, const QString& path, const SyncEntry& local,
              const SyncEntry& cloud);
  void drop(const QString& localKey, const QString& cloudKey, const QString& path);
  QStringList rootKeys() const { return roots_.keys(); }

  bool operator==(const SyncState& other) const { return roots_ == other.roots_; }

 private:
  StateRoots roots_;
  bool unsaved_ = true;
};

// Records `entry` for `path` on one side unless the side holds the same record already
// (isStoredAs), so that a side nothing changed in stays shared with the state it came from.
// True when the side changed.
bool recordPath(RootState& side, const QString& path, const SyncEntry& entry);

// One root's two recorded sides.
struct RootSides {
  RootState local;
  RootState cloud;
};
// The sides a root's compare starts from: as recorded, or for a side without a record yet, its
// own listing, so that a first run copies one-sided items across and settles shared ones by date.
RootSides startingSides(const std::optional<RootState>& oldLocal, const std::optional<RootState>& oldCloud,
                        const QList<SyncEntry>& localEntries, const QList<SyncEntry>& cloudEntries);

}  // namespace kc
