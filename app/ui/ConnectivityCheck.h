// Whether the service is reachable (OnlineStateDisplay shows the answer).
//
// IsOnline: the probe file "<userSiteURL>/netcheck.txt" (the bundle information value) must come
// back and begin with "kestrumcloud", and the account server must answer the storage-server
// query. The query is made whatever the probe gave, so that a service that is reachable again
// hands out its storage servers at once. The network tick and a window's re-test button both ask
// it.
//
// Thread safety: any thread other than the main thread; it blocks for the two requests (up to
// 60 s each).
#pragma once

namespace kc {

bool IsOnline();

}  // namespace kc
