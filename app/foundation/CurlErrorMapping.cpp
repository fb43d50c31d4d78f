/*
 * Translates libcurl results into the application's URL error codes and finds out whether the
 * machine has a network. The mapping is a pure function of its three arguments, so the caller
 * passes the interface check's answer in. That answer matters for one result only, a name that did
 * not resolve.
 */
#include "CurlErrorMapping.h"

#include <cerrno>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "UrlErrorCodes.h"

namespace kc {

int urlErrorCodeForCurlResult(CURLcode result, long osErrno, bool networkAvailable) {
  switch (result) {
    case CURLE_ABORTED_BY_CALLBACK:
      return UrlError::kCancelled;
    case CURLE_OPERATION_TIMEDOUT:
      return UrlError::kTimedOut;
    case CURLE_URL_MALFORMAT:
      return UrlError::kConnectionNotCreated;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return UrlError::kUnsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
      // Without any network no name resolves; that is the missing network, not a missing host.
      return networkAvailable ? UrlError::kCannotFindHost : UrlError::kNotConnectedToInternet;
    // The system error decides here and networkAvailable is ignored, because a refused loopback
    // connection needs no outside network to happen.
    case CURLE_COULDNT_CONNECT:
      return osErrno == ENETUNREACH || osErrno == ENETDOWN ? UrlError::kNotConnectedToInternet
                                                           : UrlError::kCannotConnectToHost;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return UrlError::kNetworkConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
      return UrlError::kHTTPTooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return UrlError::kBadServerResponse;
    case CURLE_BAD_CONTENT_ENCODING:
      return UrlError::kCannotDecodeContentData;
    case CURLE_PEER_FAILED_VERIFICATION:
      return UrlError::kServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
      return UrlError::kSecureConnectionFailed;
    // CURLE_WRITE_ERROR, which libcurl reports when a header or body callback returns a short
    // count, ends up here too.
    default:
      return UrlError::kUnknown;
  }
}

bool hasNetworkInterface() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return true;  // unknown: do not claim the network is missing
  bool found = false;
  for (const ifaddrs* entry = interfaces; entry && !found; entry = entry->ifa_next) {
    // getifaddrs may list an interface without an address, with ifa_addr null; reading its family
    // would crash.
    if (!entry->ifa_addr) continue;
    const int family = entry->ifa_addr->sa_family;
    const unsigned flags = entry->ifa_flags;
    found = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) && (flags & IFF_RUNNING) &&
            !(flags & IFF_LOOPBACK);
  }
  // The list belongs to the caller. The loop ends through its condition instead of returning, so
  // this call is reached after a match as well.
  freeifaddrs(interfaces);
  return found;
}

}  // namespace kc
