/*
 * Builds the controller, then the view on it, adds the caller's menu, and only then lists and
 * shows the window, so that it appears with its menu bar complete.
 */
#include "NewCloudFileWindow.h"

#include <QMenuBar>

#include "CloudFileWindowView.h"
#include "WinManager.h"

namespace kc {

std::shared_ptr<CloudFileWinController> newCloudFileWindow(
    std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
    std::shared_ptr<ApplicationActions> applicationActions, QMenu* applicationMenu) {
  auto controller = std::make_shared<CloudFileWinController>(std::move(state), std::move(status),
                                                             std::move(applicationActions));
  // The view deletes itself when its window closes.
  auto* view = new CloudFileWindowView(controller);
  // On an empty menu bar value(0) is null, and inserting before null appends, so the menu comes
  // first either way.
  if (applicationMenu)
    view->windowMenuBar()->insertMenu(view->windowMenuBar()->actions().value(0), applicationMenu);
  WinManager::sharedInstance().cloudFileWinControllerArray().append(controller);
  controller->showWindow();
  return controller;
}

}  // namespace kc
