// The icon view's side of the window: the item request with its thumbnail and the coalesced
// reload.
#include "CloudFileWinController.h"
#include "Dispatch.h"
#include "FileListModel.h"
#include "IconViewThumbnails.h"

namespace kc {

FileItem::Ptr CloudFileWinController::imageBrowserItemAtIndex(int index) {
  const FileItem::Ptr item = fileListModel_->fileItem(index);
  if (item) thumbnails_->request(item);
  return item;
}

void CloudFileWinController::imagebrowserViewReloadData() {
  if (!Dispatch::isMainThread()) {
    Dispatch::mainAsync([this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.expired()) imagebrowserViewReloadData();
    });
    return;
  }
  if (isImageBrowserReloading_) {
    needsImageBrowserReload_ = true;
    return;
  }
  isImageBrowserReloading_ = true;
  needsImageBrowserReload_ = false;
  Dispatch::mainAsync([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired()) return;
    imagebrowserViewReloadDataImpl();
    isImageBrowserReloading_ = false;
    if (needsImageBrowserReload_) imagebrowserViewReloadData();
  });
}

void CloudFileWinController::imagebrowserViewReloadDataImpl() { reloadKeepingSelection(); }

}  // namespace kc
