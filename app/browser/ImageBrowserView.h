// The icon view of a cloud file window: a list view in icon mode over the window's list model and
// its selection model (so the list and the icons always show the same selection), one cell of an
// ImageBrowserCell per child of the shown folder, 64 x 64 pictures with their names below.
//
// - Double click: the window's double click of that row (enter a folder, open a file; nothing in
//   the trash; the offline alert offline). Enter and Return outside a rename run the window's open
//   command, as a double click of the only selected item.
// - Right click: on an item that is not selected that item alone becomes the selection; on a
//   selected item or on empty space the selection stays. Then the menu the chooser names shows
//   (the window's choice, ListTableView::contextMenuFor()).
// - Rename in place: a click on the title of the only selected item starts it once the
//   double-click interval has passed without a second click (the view's own SelectedClicked
//   trigger; a double click, or a new click, cancels it), and so does the window's rename
//   command through the window's rename field, which this view follows: the field shown opens the
//   name editor on the first selected item, showing the field's text (so a re-listing, which
//   drops the editor, keeps what was typed), the field hidden closes it. The window decides
//   whether a rename may start (not in the trash). The item is scrolled into view as the rename
//   starts. Return or leaving the editor ends it with the window's rename; Esc cancels it.
//   Scrolling, a change of the view's size or the window leaving the foreground end it as leaving
//   the editor does.
// - Copy is refused while the view has the focus: the copy keys copy nothing (the window has no
//   Copy command). Cut is the window's cut.
// - Dragging selected items runs a drag with the window's data for them, offering copy and move
//   (move for the drops on the windows); the window may refuse it.
//
// Thread safety: main thread only.
#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <functional>

class QLineEdit;
class QMenu;

namespace kc {

class CloudFileWinController;

class ImageBrowserView : public QListView {
 public:
  using MenuChooser = std::function<QMenu*()>;
  static constexpr Qt::DropActions kDragActions = Qt::CopyAction | Qt::MoveAction;

  explicit ImageBrowserView(CloudFileWinController& winController, QWidget* parent = nullptr);

  void setMenuChooser(MenuChooser chooser);

  // The window's cut.
  void cut();
  // The right click at a point of the viewport: the selection rule, then the chosen menu (not yet
  // shown; nullptr for none).
  QMenu* menuForEvent(const QPoint& viewportPosition);
  // Starts the rename in place of the item at the index, as the window allows.
  using QListView::edit;
  void edit(int index);
  // Follows the window's rename field (see above); the window view calls it at each refresh.
  void followNameField();
  // Ends a rename under way as leaving the editor does.
  void endEditing();
  bool isEditing() const { return state() == EditingState; }

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  // A release on the title of the only selected item.
  bool isClickOnSoleSelectedTitle(const QModelIndex& index, QEvent* event) const;
  QModelIndex firstSelectedIndex() const;
  // The open name editor; nullptr when none is open.
  QLineEdit* currentLineEdit() const;

  CloudFileWinController& winController_;
  MenuChooser menuChooser_;
  // The item whose slow click waits for the double-click interval; none after any other press.
  QPersistentModelIndex slowClick_;
  // True while edit(int) asks the view to edit, so that the delayed slow click is told apart.
  bool renameRequested_ = false;
  // True while a rename starts, while the window is told (and shows its field again).
  bool startingEdit_ = false;
  // True while the editor closes because the window's field was hidden: the window knows.
  bool closingForWindow_ = false;
};

}  // namespace kc
