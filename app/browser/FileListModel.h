// The list view's model: row i is child i of the shown folder (none shown: no rows), in the five
// columns of the list. Qt::DisplayRole gives the name, the place (the path without its last
// component), the size ("--" for a folder, else the human-readable size), the kind and the date
// (human-readable); the name column adds Qt::EditRole (the name, which a name editor starts with),
// BrowserRoles::IconNameRole (the icon's image name) and BrowserRoles::OverlayNameRole (the sync badge,
// "icon_33_16" in step, "icon_32_16" being synced, else empty), worked out on every read.
//
// The rows are those of the last setParentFileItem(), reload() or sort: a listing merged into the
// folder's children shows after reload() or the next sort. Sorts are in place, on the folder's own
// children, so that row order and child order stay the same. resort() keeps the selected items
// selected across a sort through their selection marks.
//
// Read-only to its views (no setData); the name column is flagged editable only while
// setNameEditable(true) (not at first), so that a view can open its editor for the window's
// rename where the window allows one. Every row is flagged draggable: the window decides.
//
// Thread safety: main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>

#include "FileItem.h"
#include "FileItemSort.h"

namespace kc {

class FileListModel : public QAbstractTableModel {
 public:
  enum Column { Name, Place, Size, Kind, ModDate, ColumnCount };

  // "nameColumn", "placeColumn", "sizeColumn", "kindColumn", "modDateColumn"; "" for another.
  static QString columnIdentifier(int column);
  // The column of an identifier; -1 for none.
  static int columnOf(const QString& identifier);

  explicit FileListModel(QObject* parent = nullptr);

  const FileItem::Ptr& parentFileItem() const { return parentFileItem_; }
  void setParentFileItem(FileItem::Ptr folder);
  // Shows the shown folder's children as they stand now: when the rows hold them already, in
  // their order, every row is redrawn in place (dataChanged); otherwise the model resets.
  void reload();
  // The node of a row; null outside the rows.
  FileItem::Ptr fileItem(int row) const;
  // The row of the node; -1 when it is not shown.
  int rowOf(const FileItem::Ptr& item) const;
  void setNameEditable(bool editable) { nameEditable_ = editable; }
  bool isNameEditable() const { return nameEditable_; }

  // Sorts the shown folder's children in place. When the rows still hold the same children, only
  // their order changes (a layout change: persistent indexes follow their items); when a listing
  // merged since changed them, the model resets to the sorted children.
  void sortChildren(SortKey key, Qt::SortOrder order);
  // The list's re-sort: marks the selected items, clears the selection, sorts, and selects the
  // marked items again at their new rows. The marks stay set until the next re-sort.
  void resort(QItemSelectionModel& selection, SortKey key, Qt::SortOrder order);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QList<FileItem::Ptr> shownChildren() const;
  // True when the rows hold exactly the folder's children, in any order.
  bool showsChildrenOf(const FileItem& folder) const;

  FileItem::Ptr parentFileItem_;
  QList<FileItem::Ptr> rows_;
  bool nameEditable_ = false;
};

}  // namespace kc
