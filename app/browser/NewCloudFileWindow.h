// Opens a cloud file window: a controller with its view, appended to WinManager's list (which
// keeps it while the window is open) and brought to the front. Its toolbar's application items
// run `applicationActions`; `applicationMenu`, when given, opens its menu bar (the status item's
// menu, so that the program's commands are reached with no tray too). The menu is not owned: the
// caller keeps it alive as long as the window.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include "CloudFileWinController.h"

class QMenu;

namespace kc {

std::shared_ptr<CloudFileWinController> newCloudFileWindow(
    std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
    std::shared_ptr<ApplicationActions> applicationActions, QMenu* applicationMenu = nullptr);

}  // namespace kc
