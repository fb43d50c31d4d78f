#include "FileItemSort.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace kc::FileItemSort {

namespace {

template <typename T>
int compareValues(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// The user's collation; under the C locale (no language set) Qt's collator compares code points,
// which would put "File2" before "file1", so English rules stand in.
QCollator nameCollator() {
  const QLocale locale;
  QCollator collator(locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                     : locale);
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

void sort(QList<FileItem::Ptr>& items, SortKey key, Qt::SortOrder order) {
  const QCollator collator = nameCollator();
  const auto compare = [&](const FileItem::Ptr& a, const FileItem::Ptr& b) {
    switch (key) {
      case SortKey::Name:
        return collator.compare(a->name(), b->name());
      case SortKey::Size:
        return compareValues(a->size(), b->size());
      case SortKey::Kind:
        return a->kind().compare(b->kind());
      case SortKey::ModDate:
        return compareValues(a->modDate(), b->modDate());
    }
    return 0;
  };
  std::stable_sort(items.begin(), items.end(), [&](const FileItem::Ptr& a, const FileItem::Ptr& b) {
    const int c = compare(a, b);
    return order == Qt::AscendingOrder ? c < 0 : c > 0;
  });
}

}  // namespace kc::FileItemSort
