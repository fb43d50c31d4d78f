/*
 * Shows the window's file list as an icon grid and keeps the in-place name editor in step with the
 * window's name field. A rename begins with edit(int) or a slow click on the title; both pass
 * through the three-argument edit(), which asks the window before opening an editor. closeEditor()
 * tells the window how the edit ended, while followNameField() works the other way, opening or
 * closing the editor to match the field. Flags keep the two directions from calling back into each
 * other. Scrolling, resizing and losing activation end an open edit.
 */
#include "ImageBrowserView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

#include "CloudFileWinController.h"
#include "FileListModel.h"
#include "ImageBrowserCell.h"

namespace kc {

// The window controller is held by reference here and in the lambdas, so it must outlive the view.
ImageBrowserView::ImageBrowserView(CloudFileWinController& winController, QWidget* parent)
    : QListView(parent), winController_(winController) {
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setIconSize({ImageBrowserCell::kImageSize, ImageBrowserCell::kImageSize});
  // The grid step is the cell plus 8 each way: 112 x 102.
  setGridSize({ImageBrowserCell::kCellWidth + 8, ImageBrowserCell::kCellHeight + 8});
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // This is the only trigger set, so a double click is free to open the item instead of editing
  // its name.
  setEditTriggers(QAbstractItemView::SelectedClicked);
  // The static movement turned the view's own item dragging off.
  setDragEnabled(true);
  auto* cell = new ImageBrowserCell(
      [&winController](int row) { return winController.iconView().imageBrowserItemAtIndex(row); }, this);
  cell->setTextShouldEndEditing(&CloudFileWinNameEditing::controlTextShouldEndEditing);
  cell->setNameEdited([&winController](const QModelIndex&, const QString& text) {
    winController.nameEditing().setIconViewNameText(text);
  });
  setItemDelegate(cell);
  // The model comes first: setModel() installs a new selection model, which would displace the
  // window's own if that were set earlier.
  setModel(&winController.fileListModel());
  setSelectionModel(&winController.fileSelection());
  connect(this, &QListView::doubleClicked, this, [&winController](const QModelIndex& index) {
    winController.opener().fileTableViewDoubleClickAction(index.row());
  });
  // A reset drops the editor without closing it; the window keeps what was typed, and the editor
  // that followNameField() opens again shows it.
  connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    // This must happen before the reset, because currentLineEdit() finds the editor through the
    // current index, which a reset invalidates.
    if (const auto* editor = currentLineEdit())
      winController_.nameEditing().setIconViewNameText(editor->text());
  });
}

void ImageBrowserView::setMenuChooser(MenuChooser chooser) { menuChooser_ = std::move(chooser); }

void ImageBrowserView::cut() { winController_.fileCommands().cut(); }

QMenu* ImageBrowserView::menuForEvent(const QPoint& viewportPosition) {
  const QModelIndex index = indexAt(viewportPosition);
  // A click inside the selection keeps it and one outside replaces it: with rows 1 to 3 selected,
  // row 2 keeps all three, row 5 leaves only 5. Empty space changes nothing.
  if (index.isValid() && !selectionModel()->rowIntersectsSelection(index.row(), rootIndex())) {
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  }
  return menuChooser_ ? menuChooser_() : nullptr;
}

void ImageBrowserView::contextMenuEvent(QContextMenuEvent* event) {
  // popup() returns at once, so the chooser's menu has to outlive this call.
  if (QMenu* menu = menuForEvent(event->pos())) menu->popup(event->globalPos());
  event->accept();
}

void ImageBrowserView::edit(int index) {
  // The view's delayed slow-click edit arrives with the same trigger as this request; the flag
  // tells them apart and is needed only during the call.
  renameRequested_ = true;
  edit(model()->index(index, 0));
  renameRequested_ = false;
}

// Handles a rename in two stages: SelectedClicked only schedules one and remembers the item, and
// AllEditTriggers opens the editor, for an explicit request or for the remembered item. Other
// triggers go straight to the list view.
bool ImageBrowserView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (trigger == SelectedClicked) {
    if (!isClickOnSoleSelectedTitle(index, event)) return false;
    // The view waits for the double-click interval, then edits the current item.
    const bool scheduled = QListView::edit(index, trigger, event);
    if (scheduled) slowClick_ = index;
    return scheduled;
  }
  if (trigger != AllEditTriggers) return QListView::edit(index, trigger, event);
  if (!renameRequested_) {
    // The slow click's delayed edit: only for the item clicked, and only once.
    const bool pending = slowClick_.isValid() && slowClick_ == index;
    // Forgotten whether it matches or not: if row 3 was clicked but row 5 is current when the
    // delay ends, the edit is refused and row 3 is no longer pending.
    slowClick_ = QPersistentModelIndex();
    if (!pending) return false;
  }
  if (state() == EditingState || !index.isValid()) return false;
  // While this is set followNameField() returns at once, so a call to it during the start cannot
  // open the editor a second time.
  startingEdit_ = true;
  bool started = winController_.nameEditing().imageBrowserEdit(index.row());
  if (started) {
    // Scrolling ends an edit: the item comes into view first, so that the view's own delayed
    // scroll to the clicked item finds nothing left to do.
    scrollTo(index);
    started = QListView::edit(index, trigger, event);
  }
  startingEdit_ = false;
  if (!started) {
    // Also reached when the window agreed but the view could not open an editor, so that the
    // window's field is not left without one.
    winController_.nameEditing().iconViewNameTextFieldCancel();
    return false;
  }
  // The name, or the text typed before the editor was reopened.
  auto* editor = qobject_cast<QLineEdit*>(indexWidget(index));
  // setText() also clears the selection, so the cell's queued selection of the name without its
  // extension leaves restored, non-empty text alone.
  if (editor && editor->text() != winController_.nameEditing().iconViewNameTextField().text)
    editor->setText(winController_.nameEditing().iconViewNameTextField().text);
  return true;
}

bool ImageBrowserView::isClickOnSoleSelectedTitle(const QModelIndex& index, QEvent* event) const {
  const auto* mouse = event ? dynamic_cast<const QMouseEvent*>(event) : nullptr;
  if (!mouse || !index.isValid()) return false;
  const QModelIndexList selected = selectionModel()->selectedRows();
  // With several items selected, a click on one title must not start a rename.
  if (selected.size() != 1 || selected.first().row() != index.row()) return false;
  return ImageBrowserCell::titleRect(visualRect(index)).contains(mouse->position().toPoint());
}

void ImageBrowserView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // The base class leaves the editing state first, so a followNameField() call set off by the
  // reports below does not find the edit still open.
  QListView::closeEditor(editor, hint);
  if (closingForWindow_) return;
  // Esc closes with this hint. Other hints lead to the action, even when the cell passed on no
  // text because it was unchanged or refused.
  if (hint == QAbstractItemDelegate::RevertModelCache)
    winController_.nameEditing().iconViewNameTextFieldCancel();
  else
    winController_.nameEditing().iconViewNameTextFieldAction();
}

void ImageBrowserView::followNameField() {
  if (startingEdit_) return;
  const bool shown = winController_.nameEditing().iconViewNameTextField().shown;
  if (shown && state() != EditingState) {
    // The field carries no row here, so the topmost selected item is edited; with none selected
    // the field is cancelled.
    const QModelIndex first = firstSelectedIndex();
    if (first.isValid())
      edit(first.row());
    else
      winController_.nameEditing().iconViewNameTextFieldCancel();
  } else if (!shown && state() == EditingState) {
    if (QWidget* editor = indexWidget(currentIndex())) {
      // The editor closes without a commit, and the flag keeps closeEditor() from reporting to a
      // window that has already hidden its field.
      closingForWindow_ = true;
      QListView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
      closingForWindow_ = false;
    }
  }
}

QLineEdit* ImageBrowserView::currentLineEdit() const {
  return state() == EditingState ? qobject_cast<QLineEdit*>(indexWidget(currentIndex())) : nullptr;
}

QModelIndex ImageBrowserView::firstSelectedIndex() const {
  QModelIndexList rows = selectionModel()->selectedRows();
  if (rows.isEmpty()) return {};
  // selectedRows() promises no row order, so the smallest is searched for: 5, 2, 7 gives 2.
  return *std::min_element(rows.cbegin(), rows.cend(),
                           [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
}

void ImageBrowserView::endEditing() {
  if (state() != EditingState) return;
  if (QWidget* editor = indexWidget(currentIndex())) {
    // The commit must precede the close: it hands the text to the window, and closeEditor() then
    // triggers the action.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void ImageBrowserView::mousePressEvent(QMouseEvent* event) {
  // A new press voids the waiting slow click; a delayed edit that still arrives finds no item and
  // is refused.
  slowClick_ = QPersistentModelIndex();
  QListView::mousePressEvent(event);
}

void ImageBrowserView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The first click of the pair may have scheduled a rename, which must not open once the item is
  // being opened.
  slowClick_ = QPersistentModelIndex();
  QListView::mouseDoubleClickEvent(event);
}

void ImageBrowserView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    // The list view would copy the item's name; Copy is refused here.
    event->ignore();
    return;
  }
  if (event->matches(QKeySequence::Cut)) {
    cut();
    event->accept();
    return;
  }
  const bool openKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // During an edit, or with a modifier held, the key goes on to the list view.
  if (openKey && state() != EditingState && event->modifiers() == Qt::NoModifier) {
    winController_.opener().openMenuAction();
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void ImageBrowserView::scrollContentsBy(int dx, int dy) {
  // The edit ends before the contents move; a call with no movement leaves it open.
  if (dx != 0 || dy != 0) endEditing();
  QListView::scrollContentsBy(dx, dy);
}

void ImageBrowserView::resizeEvent(QResizeEvent* event) {
  // A new size can rearrange the grid, so the edit ends before the cells move.
  endEditing();
  QListView::resizeEvent(event);
}

void ImageBrowserView::changeEvent(QEvent* event) {
  // The event comes on gaining activation too; only losing it ends the edit.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) endEditing();
  QListView::changeEvent(event);
}

void ImageBrowserView::startDrag(Qt::DropActions) {
  QList<int> indexes;
  for (const QModelIndex& index : selectionModel()->selectedRows()) indexes.append(index.row());
  std::unique_ptr<QMimeData> data = winController_.transfers().imageBrowserWriteItems(indexes);
  // No data means there is nothing to drag.
  if (!data) return;
  auto* drag = new QDrag(this);
  // The drag takes ownership of the data, hence release().
  drag->setMimeData(data.release());
  drag->exec(kDragActions, Qt::CopyAction);
}

}  // namespace kc
