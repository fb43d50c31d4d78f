// The orders the browser sorts a folder's children in. By name it is the Finder's order: the
// system collation with numbers compared by value and without regard to case ("file2" before
// "file10"); by size, kind and date a plain comparison. Sorting is stable, so items that compare
// equal keep their order.
//
// Thread safety: reentrant; each call uses a collator of its own.
#pragma once

#include <QCollator>
#include <QList>
#include <Qt>

#include "FileItem.h"

namespace kc {

enum class SortKey { Name, Size, Kind, ModDate };

namespace FileItemSort {

void sort(QList<FileItem::Ptr>& items, SortKey key, Qt::SortOrder order = Qt::AscendingOrder);
// The collation of the order by name, for other lists the browser shows by name.
QCollator nameCollator();

}  // namespace FileItemSort
}  // namespace kc
