// What a drop hands to CloudFileWinController::move() and remove(): the folder the items were
// dropped on (the trash for remove()), the window the drag came from (reloaded afterwards when it
// is still open) and the cloud paths of the dragged items, in drag order.
//
// Thread safety: a plain value, used on the main thread.
#pragma once

#include <QStringList>
#include <memory>

#include "FileItem.h"

namespace kc {

class CloudFileWinController;

struct DropRequest {
  FileItem::Ptr destFileItem;
  std::weak_ptr<CloudFileWinController> source;
  QStringList dropFilePathList;
};

}  // namespace kc
