// Whether the service is reachable, and how the answer is shown.
//
// IsOnline: the probe file "<userSiteURL>/netcheck.txt" (the bundle information value) must come
// back and begin with "kestrumcloud", and the account server must answer the storage-server
// query. The query is made whatever the probe gave, so that a service that is reachable again
// hands out its storage servers at once. The network tick and a window's re-test button both ask
// it.
//
// showOnlineStateEverywhere: every open cloud file window shows the state, then the status item
// follows the delegate's state (tooltip, then icon).
//
// Thread safety: IsOnline on any thread other than the main thread; it blocks for the two
// requests (up to 60 s each). showOnlineStateEverywhere on the main thread only.
#pragma once

namespace kc {

class StatusDisplay;

bool IsOnline();
void showOnlineStateEverywhere(bool online, StatusDisplay& status);

}  // namespace kc
