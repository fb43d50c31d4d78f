/*
 * Turns key presses, drags and right clicks on the table into calls of functions the owner
 * installs, and leaves other input to QTableView. A right click settles the selection before it
 * asks the chooser, so that the chooser sees the rows its menu will act on. The edit methods meet
 * in the current index: startEdit() sets it and cancelOperation() finds the open editor through
 * it.
 */
#include "ListTableView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

namespace kc {

ListTableView::ListTableView(QWidget* parent) : QTableView(parent) { setDragEnabled(true); }

void ListTableView::setMenuChooser(MenuChooser chooser) { menuChooser_ = std::move(chooser); }

void ListTableView::setDragDataMaker(DragDataMaker maker) { dragDataMaker_ = std::move(maker); }

void ListTableView::setOpenAction(std::function<void()> open) { openAction_ = std::move(open); }

void ListTableView::keyPressEvent(QKeyEvent* event) {
  const bool openKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (openKey && state() != EditingState && event->modifiers() == Qt::NoModifier && openAction_) {
    openAction_();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void ListTableView::startDrag(Qt::DropActions) {
  if (!dragDataMaker_ || !selectionModel()) return;
  QList<int> rows;
  // selectedRows() gives one index per fully selected row, in no promised order, so the maker must
  // not count on ascending rows.
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.append(index.row());
  std::unique_ptr<QMimeData> data = dragDataMaker_(rows);
  if (!data) return;
  auto* drag = new QDrag(this);
  // The drag takes ownership of the data, hence release(). The result of exec() is dropped, so no
  // row is removed here after a move; the model has to learn of it elsewhere.
  drag->setMimeData(data.release());
  drag->exec(kDragActions, Qt::CopyAction);
}

QMenu* ListTableView::contextMenuFor(const FileItem::Ptr& shown, QMenu* fileContextMenu,
                                     QMenu* trashedFileContextMenu) {
  return shown && (shown->isTrash() || shown->isTrashSearch()) ? trashedFileContextMenu : fileContextMenu;
}

QMenu* ListTableView::menuForEvent(const QPoint& viewportPosition) {
  const int row = rowAt(viewportPosition.y());
  // rowAt() gives -1 below the last row, which skips this block and keeps the selection.
  if (row >= 0 && selectionModel() && !selectionModel()->rowIntersectsSelection(row, rootIndex())) {
    const QModelIndex clicked = model()->index(row, 0, rootIndex());
    selectionModel()->select(clicked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves only the keyboard position; the selection was already set by the line before.
    selectionModel()->setCurrentIndex(clicked, QItemSelectionModel::NoUpdate);
  }
  return menuChooser_ ? menuChooser_() : nullptr;
}

void ListTableView::startEdit(const QModelIndex& index) {
  if (selectionModel()) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  edit(index);
}

void ListTableView::cancelOperation() {
  if (state() != EditingState) return;
  // The editor is closed without a commitData(), so the model keeps the old name.
  if (QWidget* editor = indexWidget(currentIndex()))
    closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// The event arrives through the viewport, in its coordinates.
void ListTableView::contextMenuEvent(QContextMenuEvent* event) {
  if (QMenu* menu = menuForEvent(event->pos())) menu->popup(event->globalPos());
  // Accepted even with no menu, so that the event does not travel on to the parent widget.
  event->accept();
}

}  // namespace kc
