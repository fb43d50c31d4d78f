// The main thread half of a folder node's listing: merges the fresh nodes of a listing into the
// node's published children by name. Walking both lists by index, a child whose name (compared
// literally, case and all) meets the same name at the same index is kept and takes the fresh
// node's fields (its thumbnail dropped, its selection mark, parent and children kept); a child
// that sorts before the fresh node there is removed; otherwise the fresh node is inserted. The
// result holds the fresh list's names in its order, so most nodes survive where the old children
// were still in name order.
//
// Thread safety: main thread only (it changes published children).
#pragma once

#include <QList>

#include "FileItem.h"

namespace kc {

class FileItemMerge {
 public:
  static void merge(QList<FileItem::Ptr>& children, const QList<FileItem::Ptr>& fresh);
};

}  // namespace kc
