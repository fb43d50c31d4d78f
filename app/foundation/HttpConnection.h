// One HTTP request run on a thread of its own while the caller waits for it.
//
// request() blocks the calling thread until the request has finished, failed, timed out or
// been cancelled. The time-out bounds only the wait for the response's header: once it has
// arrived, a slowly arriving body is never cut off. One object serves one request.
//
// Thread safety: request() is called once, from one thread; cancel() and every accessor may be
// called from any thread at any time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QByteArray>

#include "Error.h"
#include "HttpResponse.h"
#include "UrlErrorCodes.h"
#include "UrlRequest.h"

namespace kc {

class CurlTransfer;

class HttpConnection {
 public:
  HttpConnection();
  virtual ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Runs urlRequest and returns when it has ended. Afterwards error() is empty on success, and
  // response() and data() hold the last response and its body (none with the request's
  // bodySink, which takes the body instead; its error ends the request). Failures, in UrlError::kDomain:
  // kConnectionNotCreated (the request cannot be sent, or this object already ran one),
  // kTimedOut (no response within timeoutSec seconds), kCancelled (cancel()), else the
  // transport's own code such as kNotConnectedToInternet. An HTTP status is never a failure.
  void request(const UrlRequest& urlRequest, int timeoutSec);

  // Ends the request with kCancelled without waiting for it. A cancel made before request()
  // ends that request at once; once the request has ended it changes nothing.
  void cancel();

  bool termFlag() const { return termFlag_; }
  int timeoutSec() const { return timeoutSec_; }
  UrlRequest urlRequest() const;
  std::optional<HttpResponse> response() const;
  void setResponse(const std::optional<HttpResponse>& response);
  QByteArray data() const;
  void setData(const QByteArray& data);
  std::optional<Error> error() const;
  void setError(const std::optional<Error>& error);

 protected:
  // Called on the caller's thread after the request's thread has started and before the caller
  // waits for it; a test can hold the caller here to see a request end before the wait.
  virtual void willWait() {}

 private:
  void main();
  void runUntilEnded(CurlTransfer& connection);
  void appendData(const QByteArray& bytes);
  void didReceiveResponse(const HttpResponse& response);
  void didFailWithError(const Error& error);
  void didFinishLoading();
  void willRedirect();
  void timeout();
  void cancelOnRequestThread();

  std::atomic<bool> termFlag_{false};
  std::atomic<int> timeoutSec_{0};

  mutable std::mutex fieldsMutex_;
  UrlRequest urlRequest_;
  std::optional<HttpResponse> response_;
  QByteArray data_;
  std::optional<Error> error_;

  // Guards urlConnection_ against cancel() from other threads while the request's thread
  // creates and drops it.
  std::mutex connectionMutex_;
  std::unique_ptr<CurlTransfer> urlConnection_;

  std::mutex conditionMutex_;
  std::condition_variable condition_;
  bool done_ = false;

  std::atomic<bool> cancelRequested_{false};
  bool started_ = false;
  // Request's thread only: when the pending time-out fires; empty once a response arrived.
  std::optional<std::chrono::steady_clock::time_point> timeoutDeadline_;
  // Request's thread only: the request's bodySink; whether the body arriving is the one of the
  // response that ends the request (not a followed redirect's); the sink's error.
  std::function<std::optional<Error>(const QByteArray&)> bodySink_;
  bool receivingLastBody_ = false;
  std::optional<Error> sinkError_;
  std::thread thread_;
};

}  // namespace kc
