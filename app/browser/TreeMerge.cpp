/*
 * Reduces local and cloud listings to entries relative to their roots, sorts them, and compares
 * the two lists in one pass. Both listing types go through the same template, so their relative
 * paths have the same form. The walk relies on both lists being sorted by the comparison it uses
 * itself.
 */
#include "TreeMerge.h"

#include <algorithm>

namespace kc {

namespace {

// The root without its trailing "/", so that every relative path starts with "/" (the root "/"
// becomes "").
QString rootPrefix(const QString& root) { return root.endsWith(u'/') ? root.chopped(1) : root; }

template <typename Entry>
QList<TreeEntry> treeEntries(const QList<Entry>& listing, const QString& root) {
  const QString prefix = rootPrefix(root);
  QList<TreeEntry> entries;
  entries.reserve(listing.size());
  for (const Entry& entry : listing) {
    // The size test also keeps at() in range. For the prefix "/a", "/a" and "/a/" are too short
    // and "/ab/x" has no "/" at index 2, while "/a/x" gives "/x".
    if (!entry.path.startsWith(prefix) || entry.path.size() <= prefix.size() + 1 ||
        entry.path.at(prefix.size()) != u'/')
      continue;
    entries.append(TreeEntry{entry.path, entry.path.mid(prefix.size()), entry.isDirectory});
  }
  return entries;
}

}  // namespace

QList<TreeEntry> localTreeEntries(const QList<ListingEntry>& listing, const QString& root) {
  return treeEntries(listing, root);
}

QList<TreeEntry> cloudTreeEntries(const QList<CloudEntry>& listing, const QString& root) {
  return treeEntries(listing, root);
}

void sortTreeEntries(QList<TreeEntry>& entries) {
  // Must order exactly as mergeWalk() compares, or the walk would step past matching paths.
  std::stable_sort(entries.begin(), entries.end(), [](const TreeEntry& a, const TreeEntry& b) {
    return QString::compare(a.subPath, b.subPath, Qt::CaseSensitive) < 0;
  });
}

TreeMergeResult mergeWalk(const QList<TreeEntry>& local, const QList<TreeEntry>& cloud) {
  TreeMergeResult result;
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < local.size() || j < cloud.size()) {
    int c;
    if (i < local.size() && j < cloud.size())
      c = QString::compare(local[i].subPath, cloud[j].subPath, Qt::CaseSensitive);
    else
      c = i < local.size() ? -1 : 1;
    if (c < 0) {
      ++i;
    } else if (c > 0) {
      ++j;
    } else if (local[i].isDirectory == cloud[j].isDirectory) {
      // Folders on both sides simply merge and do not count as an overwrite.
      if (!local[i].isDirectory) result.overwrite = true;
      ++i;
      ++j;
    } else {
      // An overwrite found earlier in the walk stays set beside the clash; later entries are not
      // examined.
      result.clashLocal = local[i];
      result.clashCloud = cloud[j];
      return result;
    }
  }
  return result;
}

}  // namespace kc
