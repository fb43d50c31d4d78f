// The window's three views as drop destinations: the sidebar takes cloud items, the list and the
// icon view take cloud items and local files; each decision is the controller's.
#include <QTreeView>

#include "CategoryModel.h"
#include "CloudFileWindowView.h"
#include "FileListModel.h"
#include "ImageBrowserView.h"
#include "ItemViewDropTarget.h"
#include "ListTableView.h"
#include "PathListMime.h"

namespace kc {

// Connects the sidebar, the list and the icon view to the controller's drop rules. For each view
// ItemViewDropTarget gets three functions: one judges a possible drop, one carries it out, and one
// tells whether it would land inside the item at that place. The first two pass on the data, the
// position and the window the drag came from, found by walking up from the source object. That
// window, or null for a drag from elsewhere, also decides which action a file view reports back.
std::shared_ptr<CloudFileWinController> CloudFileWindowView::dragSourceWindow(const QObject* source) {
  // The view itself, or a widget inside it such as its viewport.
  for (const QObject* object = source; object; object = object->parent()) {
    if (!dynamic_cast<const ListTableView*>(object) && !dynamic_cast<const ImageBrowserView*>(object))
      continue;
    // The cast to QWidget holds because both view types just tested for are widgets. A view inside
    // some other kind of window gives null, the same answer as a drag from outside.
    auto* window = dynamic_cast<CloudFileWindowView*>(static_cast<const QWidget*>(object)->window());
    return window ? window->controller_ : nullptr;
  }
  return nullptr;
}

bool CloudFileWindowView::isFolderAt(const QModelIndex& index) const {
  // Empty space in a view has an invalid index, which counts as no folder.
  if (!index.isValid()) return false;
  const FileItem::Ptr item = controller_->fileListModel().fileItem(index.row());
  return item && item->isDirectory();
}

void CloudFileWindowView::connectDrops() {
  using Place = ItemViewDropTarget::Place;
  ItemViewDropTarget::install(
      *categoryOutlineView_, {kPathListMimeType}, Qt::Vertical,
      {.validate =
           [this](const QMimeData& data, const QObject* source, const Place& place, bool) {
             return controller_->dropTargets().outlineViewValidateDrop(
                 data, dragSourceWindow(source), controller_->categoryModel().fileItem(place.index),
                 place.ontoItem);
           },
       .drop =
           [this](const QMimeData& data, const QObject* source, const Place& place) {
             const bool accepted = controller_->dropTargets().outlineViewAcceptDrop(
                 data, dragSourceWindow(source), controller_->categoryModel().fileItem(place.index),
                 place.ontoItem);
             // The sidebar takes only the path list type, so an accepted drop is reported as a
             // move without asking for the source window.
             return accepted ? Qt::MoveAction : Qt::IgnoreAction;
           },
       .landsInItem = [](const Place& place) { return place.index.isValid() && place.ontoItem; }});

  // A drop reports a move of cloud items, and a copy of local files: a source told that its files
  // moved could delete them before the upload reads them.
  const auto dropAction = [](bool accepted, const std::shared_ptr<CloudFileWinController>& sourceWindow) {
    if (!accepted) return Qt::IgnoreAction;
    return sourceWindow ? Qt::MoveAction : Qt::CopyAction;
  };
  const QStringList fileTypes{kPathListMimeType, QStringLiteral("text/uri-list")};
  ItemViewDropTarget::install(
      *fileTableView_, fileTypes, Qt::Vertical,
      {.validate =
           [this](const QMimeData& data, const QObject* source, const Place& place, bool entering) {
             // Over empty space the index is invalid and its row is -1, which the controller
             // receives as it is.
             return controller_->dropTargets().tableViewValidateDrop(data, dragSourceWindow(source),
                                                                     place.index.row(), entering);
           },
       .drop =
           [this, dropAction](const QMimeData& data, const QObject* source, const Place& place) {
             // Looked up once and held across the drop, so the controller's decision and the
             // reported action rest on the same window, and its controller stays alive until both
             // are done.
             const std::shared_ptr<CloudFileWinController> sourceWindow = dragSourceWindow(source);
             return dropAction(
                 controller_->dropTargets().tableViewAcceptDrop(data, sourceWindow, place.index.row()),
                 sourceWindow);
           },
       .landsInItem = [this](const Place& place) { return isFolderAt(place.index); }});
  // Unlike the list, the icon view also passes on whether the position is on an item or beside
  // one, and a drop beside a folder's item does not land in that folder.
  ItemViewDropTarget::install(
      *imageBrowserView_, fileTypes, Qt::Horizontal,
      {.validate =
           [this](const QMimeData& data, const QObject* source, const Place& place, bool) {
             return controller_->dropTargets().draggingUpdated(data, dragSourceWindow(source),
                                                               place.index.row(), place.ontoItem);
           },
       .drop =
           [this, dropAction](const QMimeData& data, const QObject* source, const Place& place) {
             const std::shared_ptr<CloudFileWinController> sourceWindow = dragSourceWindow(source);
             const bool accepted = controller_->dropTargets().performDragOperation(
                 data, sourceWindow, place.index.row(), place.ontoItem);
             // Concluded only after an accepted drop, and before the action goes back to the
             // source.
             if (accepted) controller_->dropTargets().concludeDragOperation();
             return dropAction(accepted, sourceWindow);
           },
       .landsInItem = [this](const Place& place) { return place.ontoItem && isFolderAt(place.index); }});
}

}  // namespace kc
