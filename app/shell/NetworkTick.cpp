#include "NetworkTick.h"

#include "AppLog.h"
#include "ConnectivityCheck.h"
#include "Dispatch.h"
#include "OnlineStateDisplay.h"

namespace kc {

NetworkTick::NetworkTick(PeriodicLogin& login, std::shared_ptr<DelegateState> state,
                         std::shared_ptr<StatusDisplay> status)
    : login_(login), state_(std::move(state)), status_(std::move(status)) {}

void NetworkTick::run() {
  if (!login_.isActive()) return;
  KC_LOG("", "[check network]");
  storeOnlineState(IsOnline());
}

void NetworkTick::serviceReached() {
  if (!state_->onlineFlag) storeOnlineState(true);
}

void NetworkTick::storeOnlineState(bool online) {
  state_->onlineFlag = online;
  KC_LOG("", online ? "set online flag on" : "set online flag off");
  Dispatch::mainAsync([status = status_, online] { showOnlineStateEverywhere(online, *status); });
}

}  // namespace kc
