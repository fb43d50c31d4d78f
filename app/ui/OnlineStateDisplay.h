// Shows whether the service is reachable: every open cloud file window shows the state, then the
// status item follows the delegate's state (tooltip, then icon). The network tick and a window's
// re-test button both call it with their answer.
//
// Thread safety: main thread only.
#pragma once

namespace kc {

class StatusDisplay;

void showOnlineStateEverywhere(bool online, StatusDisplay& status);

}  // namespace kc
