// The drop side of a cloud file window's drag and drop: its three views (the sidebar, the list
// view and the icon view) as drop targets. A validation and its drop ask the same question of the
// same rules (DropRules.h says where each lands); an accepted drop runs its move, remove or upload
// on the window 0.1 s later, once the drag has ended.
//
// `source` is the window a drag came from (one of this application's list or icon views), null for
// a drag from outside. A validation answers the operation the drop would get, Qt::IgnoreAction when
// it is refused:
// - while any application-modal window is up;
// - a drag from a window showing the trash or a search of it (its items travel under their former
//   paths);
// - in the trash, a search of it or a search result (list and icon view);
// - at the top of the cloud (list and icon view): a drop into the top itself, and onto one of its
//   rows (the roots) whatever the sidebar refuses onto that root's entry, local files included;
// - into the folder the items were dragged from, and a folder into itself or below itself;
// - cloud paths that do not read strictly (PathListMime.h), or a drag from outside that does not
//   carry file URLs only (list and icon view; the sidebar takes cloud paths from our windows only);
// - offline, in the list view only, telling the user once per drag coming over it (`entering`),
//   after the call has returned.
// An accepted drop answers true and runs the window's remove() (onto the trash: the sidebar's entry
// or the top's row), move() or, for local files, upload() 0.1 s later from the main loop, unless
// the window is gone by then.
//
// Operations: the sidebar moves, the list view moves what comes from a window and copies what comes
// from outside, the icon view moves both.
//
// Thread safety: main thread only.
#pragma once

#include <QtCore/qnamespace.h>
#include <QList>
#include <functional>
#include <memory>

#include "FileItem.h"

class QMimeData;
class QObject;

namespace kc {

class CloudFileWinController;
struct DelegateState;

class CloudFileWinDropTargets {
 public:
  using Window = std::shared_ptr<CloudFileWinController>;

  // The drops land in `window`, which owns these targets.
  CloudFileWinDropTargets(CloudFileWinController& window, std::shared_ptr<DelegateState> state);
  ~CloudFileWinDropTargets();
  CloudFileWinDropTargets(const CloudFileWinDropTargets&) = delete;
  CloudFileWinDropTargets& operator=(const CloudFileWinDropTargets&) = delete;

  // The sidebar: `entry` is the row's item, `ontoEntry` the pointer is on the row rather than
  // between rows.
  Qt::DropAction outlineViewValidateDrop(const QMimeData& data, const Window& source,
                                         const FileItem::Ptr& entry, bool ontoEntry);
  bool outlineViewAcceptDrop(const QMimeData& data, const Window& source, const FileItem::Ptr& entry,
                             bool ontoEntry);
  // The list view: `row` is the row under the pointer, -1 for none.
  Qt::DropAction tableViewValidateDrop(const QMimeData& data, const Window& source, int row, bool entering);
  bool tableViewAcceptDrop(const QMimeData& data, const Window& source, int row);
  // The icon view: `ontoItem` the pointer is over the item at `index` rather than between the icons.
  Qt::DropAction draggingUpdated(const QMimeData& data, const Window& source, int index, bool ontoItem);
  bool performDragOperation(const QMimeData& data, const Window& source, int index, bool ontoItem);
  // After an accepted icon view drop: the icon view reloads.
  void concludeDragOperation();
  // The operations of accepted drops still waiting for their delay.
  int pendingDropOperations() const { return pendingDropOperations_; }

 private:
  // Runs the drop's operation after 0.1 s from the main loop while the window lives.
  void deferDropOperation(std::function<void(CloudFileWinController&)> operation);

  CloudFileWinController& window_;
  const std::shared_ptr<DelegateState> state_;
  // The delays' timers go with it, so nothing runs once the window is gone.
  const std::unique_ptr<QObject> timerOwner_;
  int pendingDropOperations_ = 0;
};

}  // namespace kc
