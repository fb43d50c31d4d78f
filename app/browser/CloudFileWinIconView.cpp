/*
 * Hands the icon view its items while asking for their thumbnails, and folds bursts of reload
 * requests into few reloads, which run from the main queue.
 */
#include "CloudFileWinIconView.h"

#include "Dispatch.h"
#include "FileListModel.h"
#include "IconViewThumbnails.h"

namespace kc {

CloudFileWinIconView::CloudFileWinIconView(const FileListModel& fileListModel, Window window)
    : fileListModel_(fileListModel),
      window_(std::move(window)),
      thumbnails_(std::make_unique<IconViewThumbnails>([this] {
        if (window_.isIconView()) imagebrowserViewReloadData();
      })) {}

CloudFileWinIconView::~CloudFileWinIconView() = default;

FileItem::Ptr CloudFileWinIconView::imageBrowserItemAtIndex(int index) {
  const FileItem::Ptr item = fileListModel_.fileItem(index);
  if (item) thumbnails_->request(item);
  return item;
}

void CloudFileWinIconView::imagebrowserViewReloadData() {
  if (!Dispatch::isMainThread()) {
    Dispatch::mainAsync([this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.expired()) imagebrowserViewReloadData();
    });
    return;
  }
  // Of three requests in a row, the first posts a reload and the other two only set the flag,
  // which leads to one more reload.
  if (isImageBrowserReloading_) {
    needsImageBrowserReload_ = true;
    return;
  }
  isImageBrowserReloading_ = true;
  needsImageBrowserReload_ = false;
  Dispatch::mainAsync([this, alive = std::weak_ptr<bool>(alive_)] {
    // Checked before any member is touched, as the object may have gone while this waited in the
    // queue.
    if (alive.expired()) return;
    window_.reloadKeepingSelection();
    // Cleared before the check below, or the follow-up request would only set the flag again and
    // never post.
    isImageBrowserReloading_ = false;
    if (needsImageBrowserReload_) imagebrowserViewReloadData();
  });
}

void CloudFileWinIconView::dropQueuedThumbnails() { thumbnails_->dropQueued(); }

}  // namespace kc
