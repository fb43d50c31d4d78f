/*
 * Serves one folder's children to Qt views from rows_, a list of shared pointers taken from
 * parentFileItem_ when a folder is set, reloaded or sorted. Reads go by row number into that list,
 * so the views see steady rows between those calls even if the folder gains or loses children.
 * Changes to rows_ happen between beginResetModel() and endResetModel() or between the two layout
 * signals, which Qt needs to keep its indexes right. Sorting reorders the folder's own list first
 * and then takes the rows from it again.
 */
#include "FileListModel.h"

#include <QSet>
#include <algorithm>

#include "BrowserRoles.h"
#include "Bundle.h"
#include "DateText.h"
#include "FileSyncState.h"
#include "SizeText.h"

namespace kc {

namespace {

// In the order of Column: columnIdentifier() indexes by column and columnOf() returns the position
// found. A column added to the enum needs its entry here at the same place, or both would read
// past the end.
constexpr const char* kColumnIdentifiers[] = {"nameColumn", "placeColumn", "sizeColumn", "kindColumn",
                                              "modDateColumn"};

QString cellText(const FileItem& item, int column) {
  switch (column) {
    case FileListModel::Name:
      return item.name();
    case FileListModel::Place:
      return item.place();
    case FileListModel::Size:
      return item.isDirectory() ? QStringLiteral("--") : Util::humanReadableSize(item.size());
    case FileListModel::Kind:
      return item.kind();
    case FileListModel::ModDate:
      return Util::humanReadable(item.modDate());
    default:
      return QString();
  }
}

}  // namespace

QString FileListModel::columnIdentifier(int column) {
  return column >= 0 && column < ColumnCount ? QLatin1String(kColumnIdentifiers[column]) : QString();
}

int FileListModel::columnOf(const QString& identifier) {
  for (int column = 0; column < ColumnCount; ++column)
    if (identifier == QLatin1String(kColumnIdentifiers[column])) return column;
  return -1;
}

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

QList<FileItem::Ptr> FileListModel::shownChildren() const {
  return parentFileItem_ ? parentFileItem_->children() : QList<FileItem::Ptr>();
}

void FileListModel::setParentFileItem(FileItem::Ptr folder) {
  beginResetModel();
  parentFileItem_ = std::move(folder);
  rows_ = shownChildren();
  endResetModel();
}

void FileListModel::reload() {
  QList<FileItem::Ptr> children = shownChildren();
  // Compares pointers and their order, not contents: an item whose size or date changed still
  // counts as the same row, while a new node with an old name leads to a reset.
  if (children == rows_) {
    // Only what the rows show may have changed (a sync badge): a reset would close an open name
    // editor and lose the current index.
    if (!rows_.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    return;
  }
  beginResetModel();
  rows_ = std::move(children);
  endResetModel();
}

// QList::value() gives a null pointer for a row outside the list, which data() and resort() test
// for.
FileItem::Ptr FileListModel::fileItem(int row) const { return rows_.value(row); }

int FileListModel::rowOf(const FileItem::Ptr& item) const { return int(rows_.indexOf(item)); }

void FileListModel::sortChildren(SortKey key, Qt::SortOrder order) {
  if (!parentFileItem_) return;
  // A listing merged since the rows were taken may have changed the membership: a layout change
  // cannot announce that, so the rows are taken afresh.
  if (!showsChildrenOf(*parentFileItem_)) {
    beginResetModel();
    FileItemSort::sort(parentFileItem_->childrenForSorting(), key, order);
    rows_ = shownChildren();
    endResetModel();
    return;
  }
  // Sent before the persistent indexes are read, because listeners such as selection models may
  // create some in answer, and those have to be moved too.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  // The items are noted before the sort, while row numbers still lead to them. With rows b, a, an
  // index on row 0 notes b; after sorting to a, b, rowOf(b) is 1 and the index moves to row 1.
  QList<FileItem::Ptr> items;
  for (const QModelIndex& index : before) items.append(rows_.value(index.row()));
  FileItemSort::sort(parentFileItem_->childrenForSorting(), key, order);
  rows_ = shownChildren();
  QModelIndexList after;
  for (qsizetype i = 0; i < before.size(); ++i) {
    const int row = rowOf(items.at(i));
    // One entry for each old index, in the same order, as changePersistentIndexList() pairs them
    // by position. An invalid entry drops the index.
    after.append(row < 0 ? QModelIndex() : index(row, before.at(i).column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Equal sizes and every child found among the rows mean equal membership, as long as no child is
// listed twice. Rows a, b against children a, c have the same size but fail on c. The set spares a
// search of the rows for each child.
bool FileListModel::showsChildrenOf(const FileItem& folder) const {
  const QList<FileItem::Ptr>& children = folder.children();
  if (children.size() != rows_.size()) return false;
  const QSet<FileItem::Ptr> shown(rows_.cbegin(), rows_.cend());
  return std::all_of(children.cbegin(), children.cend(),
                     [&shown](const FileItem::Ptr& child) { return shown.contains(child); });
}

void FileListModel::resort(QItemSelectionModel& selection, SortKey key, Qt::SortOrder order) {
  // The marks of the last re-sort are still set, and would select those items again.
  for (const FileItem::Ptr& item : rows_) item->setSelectionMark(false);
  // By any selected cell, so that a selection of single cells counts as well as one of rows.
  for (const QModelIndex& index : selection.selectedIndexes())
    if (const FileItem::Ptr item = fileItem(index.row())) item->setSelectionMark(true);
  // From here the marks alone hold the selection, so it survives whether sortChildren() changes
  // the layout or resets the model.
  selection.clearSelection();
  sortChildren(key, order);
  // Whole rows are selected, so a selection of single cells comes back as full rows.
  for (int row = 0; row < rowCount(); ++row)
    if (rows_.at(row)->selectionMark())
      selection.select(index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a table have no children.
  return parent.isValid() ? 0 : int(rows_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  const FileItem::Ptr item = index.isValid() ? fileItem(index.row()) : nullptr;
  if (!item) return QVariant();
  if (role == Qt::DisplayRole) return cellText(*item, index.column());
  // The roles below belong to the name column alone; display text was answered above for all
  // columns.
  if (index.column() != Name) return QVariant();
  // A name editor starts with the name.
  if (role == Qt::EditRole) return item->name();
  if (role == BrowserRoles::IconNameRole) return item->icon();
  if (role == BrowserRoles::OverlayNameRole) return FileSyncState::overlayName(item->syncState());
  return QVariant();
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
  // Section 0 looks up "nameColumnTitle". A section outside the columns has an empty identifier
  // and gets no title.
  const QString identifier = columnIdentifier(section);
  return identifier.isEmpty() ? QVariant() : Bundle::mainBundle().localizedString(identifier + "Title");
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Every row may be dragged; the window decides whether a drag starts.
  Qt::ItemFlags flags =
      Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
  if (index.column() == Name && nameEditable_) flags |= Qt::ItemIsEditable;
  return flags;
}

}  // namespace kc
