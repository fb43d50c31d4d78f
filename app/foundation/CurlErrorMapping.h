// How a failed libcurl transfer reads as a URL error code (UrlErrorCodes.h).
#pragma once

#include <curl/curl.h>

namespace kc {

// osErrno is the transfer's last system error (CURLINFO_OS_ERRNO); networkAvailable tells
// whether this machine has any network besides loopback. Results without a matching URL
// error give UrlError::kUnknown.
int urlErrorCodeForCurlResult(CURLcode result, long osErrno, bool networkAvailable);

// Whether an interface other than loopback is up and running with an IP address.
bool hasNetworkInterface();

}  // namespace kc
