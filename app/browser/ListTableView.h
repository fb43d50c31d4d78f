// The list view's table: its right click selects as a file manager does and then shows the
// context menu that the window chooses, and cancelOperation() ends an edit of a name without
// keeping it (Esc in the editor does the same through the item delegate, which gets the key first).
//
// Right click at a point: on a row that is already selected the whole selection stays; on a row
// that is not selected that row alone becomes the selection; below the rows the selection stays
// as it is. Then the menu chooser (set by the window) names the menu to show; none, no menu.
// contextMenuFor() is the window's choice: the trash's menu while the shown folder is the trash
// or a search in it, the file menu otherwise.
//
// Enter and Return, outside a name edit, run the open action (set by the window) as a double click
// would.
//
// Dragging selected rows asks the drag data maker (set by the window) for the data of the selected
// rows and runs the drag with it, offering copy and move; no data, no drag.
//
// Thread safety: main thread only.
#pragma once

#include <QTableView>
#include <functional>
#include <memory>

#include "FileItem.h"

class QMenu;
class QMimeData;

namespace kc {

class ListTableView : public QTableView {
 public:
  using MenuChooser = std::function<QMenu*()>;
  using DragDataMaker = std::function<std::unique_ptr<QMimeData>(const QList<int>& rows)>;
  // No link: the files a drop outside the application gets are staged copies that go at quit.
  static constexpr Qt::DropActions kDragActions = Qt::CopyAction | Qt::MoveAction;

  explicit ListTableView(QWidget* parent = nullptr);

  void setMenuChooser(MenuChooser chooser);
  void setDragDataMaker(DragDataMaker maker);
  void setOpenAction(std::function<void()> open);

  // The menu for the folder shown: trashedFileContextMenu while it is the trash or a search in
  // the trash, fileContextMenu otherwise (nothing shown included).
  static QMenu* contextMenuFor(const FileItem::Ptr& shown, QMenu* fileContextMenu,
                               QMenu* trashedFileContextMenu);

  // The right click at a point of the viewport: the selection rule, then the chosen menu (not yet
  // shown; nullptr for none).
  QMenu* menuForEvent(const QPoint& viewportPosition);
  // The window's edit: the cell becomes the current one without touching the selection, so that
  // cancelOperation() finds its editor, and its editor opens.
  void startEdit(const QModelIndex& index);
  // The window's cancel: an edit under way (of the current cell) ends, its text dropped.
  void cancelOperation();
  bool isEditing() const { return state() == EditingState; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  MenuChooser menuChooser_;
  DragDataMaker dragDataMaker_;
  std::function<void()> openAction_;
};

}  // namespace kc
