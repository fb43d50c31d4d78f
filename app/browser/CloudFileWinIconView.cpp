// The icon view's side of the window: the item request with its thumbnail, the rename in place
// and the coalesced reload.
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

bool CloudFileWinController::imageBrowserEdit(int index) {
  const FileItem::Ptr item = fileListModel_->fileItem(index);
  if (!item || !parentFileItem() || !display_.nameColumnEditable) {
    if (iconViewNameTextField_.shown) resetIconViewNameTextField();
    return false;
  }
  const bool resumed = iconViewNameTextField_.shown && iconViewNameItem_.lock() == item;
  const IconViewNameTextField field{
      .text = resumed ? iconViewNameTextField_.text : item->name(), .shown = true, .enabled = true};
  iconViewNameItem_ = item;
  if (field != iconViewNameTextField_) {
    iconViewNameTextField_ = field;
    notifyView();
  }
  return true;
}

void CloudFileWinController::iconViewNameTextFieldCancel() {
  if (iconViewNameTextField_.shown) resetIconViewNameTextField();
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
