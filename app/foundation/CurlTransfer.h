// One HTTP transfer over libcurl, driven step by step by the thread that owns it.
//
// Everything but wakeUp() must be called on that one thread, and the callbacks run on it,
// inside run(). wakeUp() may be called from any thread while the transfer exists.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <curl/curl.h>
#include <QByteArray>

#include "Error.h"
#include "HttpResponse.h"
#include "UrlRequest.h"

namespace kc {

struct CurlTransferCallbacks {
  // The header of a response that ends the request (not an interim or followed redirect one).
  std::function<void(const HttpResponse&)> didReceiveResponse;
  // The header of a redirect that is followed: the body starts again with the next response.
  std::function<void()> willRedirect;
  std::function<void(const QByteArray&)> didReceiveData;
};

class CurlTransfer {
 public:
  // The transfer, already started, or nullptr when the request cannot become one (an address
  // libcurl does not accept, no resources).
  static std::unique_ptr<CurlTransfer> create(const UrlRequest& request, CurlTransferCallbacks callbacks);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Moves the transfer on, waiting at most maxWait for network activity or wakeUp(). Returns
  // false while it runs, true once it has ended; failure() then tells how.
  bool run(std::chrono::milliseconds maxWait);
  // After run() returned true: the failure, or nothing when the last response arrived whole.
  const std::optional<Error>& failure() const { return failure_; }

  // Makes a run() that waits return early. Any thread.
  void wakeUp();

 private:
  explicit CurlTransfer(CurlTransferCallbacks callbacks);
  bool configure(const UrlRequest& request);
  void finish(CURLcode result);
  // Ends the transfer over a failure of libcurl's own machinery; returns true for run().
  bool failWith(CURLMcode code);
  void headerLine(const QByteArray& line);
  void headerEnded();
  static size_t onHeader(char* buffer, size_t size, size_t count, void* self);
  static size_t onBody(char* buffer, size_t size, size_t count, void* self);

  CurlTransferCallbacks callbacks_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headerList_ = nullptr;
  char errorText_[CURL_ERROR_SIZE] = {};
  bool carriesCredentials_ = false;
  std::function<bool(const QUrl&)> redirectAllowed_;
  // Why a redirect was refused (the credentials would go elsewhere, or the request's own rule
  // refused the address); the transfer is then aborted. Empty while none was.
  QString refusedRedirect_;
  bool inHeader_ = false;
  HttpResponse receiving_;
  std::optional<Error> failure_;
};

}  // namespace kc
