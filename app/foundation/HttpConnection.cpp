/*
 * Runs a curl transfer on a thread of its own while the calling thread blocks on a condition
 * variable. The request's thread loops over the transfer in bounded passes and checks for a sink
 * error, a cancel and the time-out before each one; every ending goes through termFlag_, which
 * stops the loop. The transfer's callbacks fill the response and the body under fieldsMutex_, so
 * other threads can read them meanwhile. When the loop is over the transfer is dropped, then done_
 * is set and the caller released.
 */
#include "HttpConnection.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "CurlTransfer.h"

namespace kc {

namespace {

// The longest one pass of the request's loop waits once no time-out is pending; a cancel
// wakes it at once anyway.
constexpr std::chrono::milliseconds kLongestPass{1000};

Error urlError(int code, const char* description) {
  return Error{UrlError::kDomain, code, QString::fromUtf8(description)};
}

}  // namespace

HttpConnection::HttpConnection() = default;
HttpConnection::~HttpConnection() = default;

void HttpConnection::request(const UrlRequest& urlRequest, int timeoutSec) {
  // The object counts as used before anything can fail, so a request whose thread did not start
  // uses it up too. A second call replaces the error but leaves the first run's response and data.
  if (std::exchange(started_, true)) {
    setError(urlError(UrlError::kConnectionNotCreated, "An HttpConnection runs one request only."));
    return;
  }
  {
    std::lock_guard lock(fieldsMutex_);
    urlRequest_ = urlRequest;
  }
  timeoutSec_ = timeoutSec;
  try {
    thread_ = std::thread(&HttpConnection::main, this);
  } catch (const std::system_error&) {
    setError(urlError(UrlError::kConnectionNotCreated, "The request's thread could not be started."));
    termFlag_ = true;
    return;
  }
  willWait();
  {
    std::unique_lock lock(conditionMutex_);
    // The predicate is tested under the mutex before sleeping, so a thread that has already
    // finished and notified does not leave the caller waiting.
    condition_.wait(lock, [this] { return done_; });
  }
  thread_.join();
}

void HttpConnection::cancel() {
  // The flag is raised before the transfer is looked up: if there is none yet to wake, the loop
  // still sees the flag before its first pass.
  cancelRequested_ = true;
  std::lock_guard lock(connectionMutex_);
  if (urlConnection_) urlConnection_->wakeUp();
}

void HttpConnection::main() {
  termFlag_ = false;
  setData({});
  const UrlRequest request = urlRequest();
  bodySink_ = request.bodySink;
  std::unique_ptr<CurlTransfer> connection = CurlTransfer::create(
      request, CurlTransferCallbacks{
                   [this](const HttpResponse& response) { didReceiveResponse(response); },
                   [this] { willRedirect(); },
                   [this](const QByteArray& bytes) { appendData(bytes); },
               });
  if (!connection) {
    didFailWithError(urlError(UrlError::kConnectionNotCreated, "The connection could not be created."));
  } else {
    {
      std::lock_guard lock(connectionMutex_);
      urlConnection_ = std::move(connection);
    }
    timeoutDeadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec_.load());
    runUntilEnded(*urlConnection_);
    std::lock_guard lock(connectionMutex_);
    urlConnection_.reset();
  }
  std::lock_guard lock(conditionMutex_);
  done_ = true;
  condition_.notify_all();
}

void HttpConnection::runUntilEnded(CurlTransfer& connection) {
  while (!termFlag_) {
    // The failures are tried in this order, so a sink error wins over a cancel, and a cancel over
    // an expired time-out. Each branch sets termFlag_, so its continue leaves the loop.
    if (sinkError_) {
      didFailWithError(*sinkError_);
      continue;
    }
    if (cancelRequested_) {
      cancelOnRequestThread();
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (timeoutDeadline_ && now >= *timeoutDeadline_) {
      timeout();
      continue;
    }
    // Rounding up keeps the last wait from becoming zero: with 0.4 ms left it is 1 ms, where
    // rounding down would spin until the deadline.
    std::chrono::milliseconds wait = kLongestPass;
    if (timeoutDeadline_)
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*timeoutDeadline_ - now));
    if (!connection.run(wait)) continue;
    // The sink may refuse bytes in the very pass that completes the transfer; without the second
    // test that request would end as a success.
    if (const std::optional<Error>& failure = connection.failure())
      didFailWithError(*failure);
    else if (sinkError_)
      didFailWithError(*sinkError_);
    else
      didFinishLoading();
  }
}

void HttpConnection::didReceiveResponse(const HttpResponse& response) {
  timeoutDeadline_.reset();
  setResponse(response);
  setData({});
  receivingLastBody_ = true;
}

// The deadline stays pending, so a whole chain of redirects shares one time-out.
void HttpConnection::willRedirect() {
  setData({});
  receivingLastBody_ = false;
}

// With a sink data_ stays empty: a redirect's body is dropped, and after its first error the sink
// gets no more bytes.
void HttpConnection::appendData(const QByteArray& bytes) {
  if (bodySink_) {
    if (receivingLastBody_ && !sinkError_) sinkError_ = bodySink_(bytes);
    return;
  }
  std::lock_guard lock(fieldsMutex_);
  data_.append(bytes);
}

void HttpConnection::didFailWithError(const Error& error) {
  timeoutDeadline_.reset();
  setError(error);
  termFlag_ = true;
}

void HttpConnection::didFinishLoading() { termFlag_ = true; }

void HttpConnection::timeout() { didFailWithError(urlError(UrlError::kTimedOut, "The request timed out.")); }

void HttpConnection::cancelOnRequestThread() {
  didFailWithError(urlError(UrlError::kCancelled, "The request was cancelled."));
}

UrlRequest HttpConnection::urlRequest() const {
  std::lock_guard lock(fieldsMutex_);
  return urlRequest_;
}

std::optional<HttpResponse> HttpConnection::response() const {
  std::lock_guard lock(fieldsMutex_);
  return response_;
}

void HttpConnection::setResponse(const std::optional<HttpResponse>& response) {
  std::lock_guard lock(fieldsMutex_);
  response_ = response;
}

QByteArray HttpConnection::data() const {
  std::lock_guard lock(fieldsMutex_);
  return data_;
}

void HttpConnection::setData(const QByteArray& data) {
  std::lock_guard lock(fieldsMutex_);
  data_ = data;
}

std::optional<Error> HttpConnection::error() const {
  std::lock_guard lock(fieldsMutex_);
  return error_;
}

void HttpConnection::setError(const std::optional<Error>& error) {
  std::lock_guard lock(fieldsMutex_);
  error_ = error;
}

}  // namespace kc
