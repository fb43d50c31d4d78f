#include "OnlineStateDisplay.h"

#include "StatusDisplay.h"
#include "WinManager.h"

namespace kc {

void showOnlineStateEverywhere(bool online, StatusDisplay& status) {
  // A window may close while it is told: the loop goes over a copy of the list.
  for (const std::shared_ptr<CloudFileWindow>& window :
       QList(WinManager::sharedInstance().cloudFileWinControllerArray()))
    window->showOnlineState(online);
  status.updateMenuTooltip();
  status.updateMenuIcon();
}

}  // namespace kc
