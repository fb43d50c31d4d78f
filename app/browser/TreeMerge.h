// The merge walk that a transfer runs before it copies a folder over a folder of the same name on
// the other side: both trees as entries relative to their roots, sorted by relative path, walked
// side by side. Entries on one side only pass; a relative path holding a file on both sides means
// a file would be replaced; a folder on one side and a file on the other is a clash that stops the
// transfer. The download walks the local tree against the cloud tree of a selected folder, the
// upload a local folder's tree against the cloud folder of the same name.
//
// Relative paths are compared literally and case-sensitively, so two entries differing only in
// letter case are different entries.
//
// Thread safety: pure functions; reentrant.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "CloudEntry.h"
#include "ListingEntry.h"

namespace kc {

struct TreeEntry {
  QString path;     // the full path, local or cloud
  QString subPath;  // the path below the root, starting with "/"
  bool isDirectory = false;

  bool operator==(const TreeEntry&) const = default;
};

// The entries of a listing below `root` (a local folder, or a cloud folder's path). An entry that
// does not lie below the root has no place in the walk and is left out.
QList<TreeEntry> localTreeEntries(const QList<ListingEntry>& listing, const QString& root);
QList<TreeEntry> cloudTreeEntries(const QList<CloudEntry>& listing, const QString& root);

// By subPath, literal and case-sensitive (UTF-16 code units).
void sortTreeEntries(QList<TreeEntry>& entries);

struct TreeMergeResult {
  bool overwrite = false;  // a file exists at the same relative path on both sides
  // The first relative path holding a folder on one side and a file on the other; both unset
  // when the walk ended without a clash.
  std::optional<TreeEntry> clashLocal, clashCloud;

  bool clashed() const { return clashLocal.has_value(); }
};

// Walks two lists sorted with sortTreeEntries(); stops at the first clash.
TreeMergeResult mergeWalk(const QList<TreeEntry>& local, const QList<TreeEntry>& cloud);

}  // namespace kc
