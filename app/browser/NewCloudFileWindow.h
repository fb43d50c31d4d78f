// Opens a cloud file window: a controller with its view, appended to WinManager's list (which
// keeps it while the window is open) and brought to the front. Its toolbar's application items
// run `applicationActions`.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "CloudFileWinController.h"

namespace kc {

std::shared_ptr<CloudFileWinController> newCloudFileWindow(
    std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
    std::shared_ptr<ApplicationActions> applicationActions);

}  // namespace kc
