// Where a client update may come from. The account server's offer names the installer's address,
// and the download may be redirected; each of those addresses must be one of the service's own:
// its host and port those of the bundle's information value "userSiteURL" or "userSiteWebAPIURL",
// and its scheme HTTPS. Plain HTTP is taken as well only when the information value
// "updateAllowsHTTP" is true, which the bundle does not set: the tests and the demo, whose local
// fake service speaks plain HTTP, set it through KESTRUM_INFO_updateAllowsHTTP.
//
// Thread safety: any thread (the download's redirects are checked on its own thread).
#pragma once

#include <QUrl>

namespace kc {

inline constexpr char kUpdateAllowsHTTPKey[] = "updateAllowsHTTP";

bool isUpdateSource(const QUrl& address);

}  // namespace kc
