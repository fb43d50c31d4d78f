// The error domain and codes of HTTP requests (HttpConnection).
#pragma once

namespace kc::UrlError {

inline constexpr char kDomain[] = "URLErrorDomain";

inline constexpr int kUnknown = -1;
inline constexpr int kCancelled = -999;
inline constexpr int kConnectionNotCreated = -1000;
inline constexpr int kTimedOut = -1001;
inline constexpr int kUnsupportedURL = -1002;
inline constexpr int kCannotFindHost = -1003;
inline constexpr int kCannotConnectToHost = -1004;
inline constexpr int kNetworkConnectionLost = -1005;
inline constexpr int kHTTPTooManyRedirects = -1007;
inline constexpr int kNotConnectedToInternet = -1009;
inline constexpr int kBadServerResponse = -1011;
inline constexpr int kCannotDecodeContentData = -1015;
// A body larger than its receiver takes.
inline constexpr int kDataLengthExceedsMaximum = -1103;
inline constexpr int kSecureConnectionFailed = -1200;
inline constexpr int kServerCertificateUntrusted = -1202;
// A body that its receiver could not write to its file.
inline constexpr int kCannotWriteToFile = -3003;

}  // namespace kc::UrlError
