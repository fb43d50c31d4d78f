// The icon view's side of a cloud file window, which owns it: the item request, which answers the
// row's item and asks for its thumbnail (IconViewThumbnails), and the coalesced reload. The icon
// view is a second view of the window's list model and selection model, so that both show the same
// rows with the same selection; its reload is the list's, keeping the selection.
//
// Every thumbnail that lands reloads the icon view while it shows. A navigation drops the
// thumbnails still queued (dropQueuedThumbnails()).
//
// Thread safety: main thread only, but imagebrowserViewReloadData(), which any thread may call.
// A reload asked for from another thread runs from the main queue; one that arrives after this
// object is gone is dropped.
#pragma once

#include <functional>
#include <memory>

#include "FileItem.h"

namespace kc {

class FileListModel;
class IconViewThumbnails;

class CloudFileWinIconView {
 public:
  // What the icon view asks of its window.
  struct Window {
    // The icon view shows rather than the list view.
    std::function<bool()> isIconView;
    // Reloads the list from the shown folder as it stands, the same items selected.
    std::function<void()> reloadKeepingSelection;
  };

  // The rows are those of `fileListModel`, which outlives this object.
  CloudFileWinIconView(const FileListModel& fileListModel, Window window);
  ~CloudFileWinIconView();
  CloudFileWinIconView(const CloudFileWinIconView&) = delete;
  CloudFileWinIconView& operator=(const CloudFileWinIconView&) = delete;

  // The item request: the row's item (null outside the rows), whose thumbnail is asked for.
  FileItem::Ptr imageBrowserItemAtIndex(int index);
  // Reloads the icon view from the shown folder, on the main thread. Requests made while one
  // reload is pending or running cause exactly one more. Any thread.
  void imagebrowserViewReloadData();
  // The window moved on (Back and Forward too): the left folder's queued thumbnails would hold up
  // the new one's.
  void dropQueuedThumbnails();

 private:
  const FileListModel& fileListModel_;
  const Window window_;
  bool isImageBrowserReloading_ = false;
  bool needsImageBrowserReload_ = false;
  // Dropped with this object, so that reloads posted late see it is gone.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Last: its fetches' results reach this object until it is gone.
  std::unique_ptr<IconViewThumbnails> thumbnails_;
};

}  // namespace kc
