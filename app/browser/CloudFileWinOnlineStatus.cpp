// The bottom bar's button that tests the connection again while the application counts itself
// offline. The test runs on Dispatch's pool (it may wait a minute for the service) with the
// button disabled; its answer is applied on the main thread.
#include "AppLog.h"
#include "CloudFileWinController.h"
#include "ConnectivityCheck.h"
#include "DelegateState.h"
#include "Dispatch.h"
#include "OnlineStateDisplay.h"

namespace kc {

void CloudFileWinController::onlineStatusButton() {
  KC_LOG(nullptr, "onlineStatusButton");
  if (state_->onlineFlag || !display_.onlineStatusButtonEnabled) return;
  KC_LOG(nullptr, "onlineFlag:NO");
  display_.onlineStatusButtonEnabled = false;
  notifyView();
  Dispatch::async([this, alive = std::weak_ptr<bool>(alive_), state = state_, status = status_] {
    const bool reachable = IsOnline();
    Dispatch::mainAsync([this, alive, state, status, reachable] {
      // The application goes online even when this window closed meanwhile.
      if (reachable) {
        state->onlineFlag = true;
        KC_LOG(nullptr, "onlineFlag:YES");
      }
      showOnlineStateEverywhere(state->onlineFlag, *status);
      if (alive.expired()) return;
      display_.onlineStatusButtonEnabled = true;
      notifyView();
    });
  });
}

}  // namespace kc
