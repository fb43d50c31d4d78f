/*
 * Checks the mapping from libcurl results to URL error codes row by row, without a transfer or a
 * look at the real interfaces. That works because the system error and the network state are plain
 * arguments. The interface check itself is not exercised here, as its answer depends on the
 * machine.
 */
#include "CurlErrorMapping.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "UrlErrorCodes.h"

namespace kc {
namespace {

TEST(CurlErrorMappingTest, TransportFailuresReadAsUrlErrors) {
  struct Case {
    CURLcode result;
    long osErrno;
    bool networkAvailable;
    int code;
  };
  // Rows that differ in one input show what decides: the connect rows vary osErrno, while the two
  // ECONNREFUSED rows and the two resolve rows vary networkAvailable. CURLE_OUT_OF_MEMORY stands
  // for the default branch.
  const Case cases[] = {
      {CURLE_COULDNT_CONNECT, ENETUNREACH, true, UrlError::kNotConnectedToInternet},
      {CURLE_COULDNT_CONNECT, ENETDOWN, true, UrlError::kNotConnectedToInternet},
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, true, UrlError::kCannotConnectToHost},
      // A refused loopback connection on a machine without network is still only refused.
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, false, UrlError::kCannotConnectToHost},
      {CURLE_COULDNT_CONNECT, EHOSTUNREACH, true, UrlError::kCannotConnectToHost},
      {CURLE_COULDNT_RESOLVE_HOST, 0, true, UrlError::kCannotFindHost},
      {CURLE_COULDNT_RESOLVE_HOST, 0, false, UrlError::kNotConnectedToInternet},
      {CURLE_OPERATION_TIMEDOUT, ETIMEDOUT, true, UrlError::kTimedOut},
      {CURLE_GOT_NOTHING, 0, true, UrlError::kNetworkConnectionLost},
      {CURLE_RECV_ERROR, ECONNRESET, true, UrlError::kNetworkConnectionLost},
      {CURLE_PARTIAL_FILE, 0, true, UrlError::kNetworkConnectionLost},
      {CURLE_TOO_MANY_REDIRECTS, 0, true, UrlError::kHTTPTooManyRedirects},
      {CURLE_UNSUPPORTED_PROTOCOL, 0, true, UrlError::kUnsupportedURL},
      {CURLE_URL_MALFORMAT, 0, true, UrlError::kConnectionNotCreated},
      {CURLE_PEER_FAILED_VERIFICATION, 0, true, UrlError::kServerCertificateUntrusted},
      {CURLE_SSL_CONNECT_ERROR, 0, true, UrlError::kSecureConnectionFailed},
      {CURLE_WEIRD_SERVER_REPLY, 0, true, UrlError::kBadServerResponse},
      {CURLE_BAD_CONTENT_ENCODING, 0, true, UrlError::kCannotDecodeContentData},
      {CURLE_ABORTED_BY_CALLBACK, 0, true, UrlError::kCancelled},
      {CURLE_OUT_OF_MEMORY, 0, true, UrlError::kUnknown},
  };
  for (const Case& c : cases) {
    // The traces last until the end of the loop body, so a failing row prints its libcurl text and
    // errno while the remaining rows still run.
    SCOPED_TRACE(curl_easy_strerror(c.result));
    SCOPED_TRACE(c.osErrno);
    EXPECT_EQ(urlErrorCodeForCurlResult(c.result, c.osErrno, c.networkAvailable), c.code);
  }
}

}  // namespace
}  // namespace kc
