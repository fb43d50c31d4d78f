/*
 * Edits the children in place in one pass, so nodes that are kept stay the same objects.
 */
#include "FileItemMerge.h"

namespace kc {

void FileItemMerge::merge(QList<FileItem::Ptr>& children, const QList<FileItem::Ptr>& fresh) {
  qsizetype i = 0;
  while (i < fresh.size() || i < children.size()) {
    int order;
    if (i < fresh.size() && i < children.size())
      order = QString::compare(fresh.at(i)->name(), children.at(i)->name(), Qt::CaseSensitive);
    else
      order = i < fresh.size() ? -1 : 1;
    if (order > 0) {
      // The index stays, as the next child has moved into it; once the fresh list ends, this drops
      // the remaining children.
      children.removeAt(i);
    } else if (order == 0) {
      children.at(i)->refreshFrom(*fresh.at(i));
      ++i;
    } else {
      children.insert(i, fresh.at(i));
      ++i;
    }
  }
}

}  // namespace kc
