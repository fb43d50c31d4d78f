/*
 * Runs each HTTP request through one handler: note it for a test, perhaps hold or slow it, choose
 * an answer, log it, send it. The test's thread scripts the faults, holds and throttle while
 * serving threads consume them, so that shared state lives under mutex_. The mutex is let go while
 * the observer runs, while a held request waits and while the link delay is slept out. Start()
 * binds before it publishes the port, and Stop() frees held requests before it joins the thread.
 */
#include "MorvaneServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include "HttpServing.h"

namespace fakecloud {

MorvaneServer::MorvaneServer(AccountModel& model) : model_(model), service_(model) {}

MorvaneServer::~MorvaneServer() { Stop(); }

bool MorvaneServer::Start(uint16_t port, const std::optional<MorvaneTls>& tls) {
  Stop();
  if (tls)
    http_ = std::make_unique<httplib::SSLServer>(tls->certificateFile.c_str(), tls->keyFile.c_str());
  else
    http_ = std::make_unique<httplib::Server>();
  // An SSLServer is invalid when its certificate or key fails to load. Dropping it leaves http_
  // null, which Stop() takes as "not running".
  if (!http_->is_valid()) {
    http_.reset();
    return false;
  }

  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    const std::string operation = request.matches[1];
    MorvaneParams params;
    for (const auto& [name, value] : request.params) params[name] = value;

    std::function<void(const std::string&)> observer;
    {
      std::lock_guard lock(mutex_);
      // Copied so that the call below runs without the lock; mutex_ is not recursive, and an
      // observer calling this server would deadlock.
      observer = observer_;
    }
    if (observer) observer(operation);
    {
      std::unique_lock lock(mutex_);
      const auto hold = holds_.find(operation);
      // With nth 2 the first request raises seen to 1 and passes, the second waits, the third
      // passes. The wait gives up the lock, so hold must not be used after it.
      if (hold != holds_.end() && ++hold->second.seen == hold->second.nth)
        heldReleased_.wait(lock, [this] { return releaseHeld_; });
    }

    CarryOnLink(request.body.size());

    MorvaneAnswer answer;
    // The key is checked before TakeFault(), so a rejected request does not use up a scripted
    // fault.
    if (!model_.IsMorvaneKeyValid(request.get_header_value("X-Morvane-Auth"))) {
      answer = {401, "application/json",
                R"({"resultCode":401,"status":{"statusCode":401,"message":"auth key rejected"}})"};
    } else if (std::optional<int> fault = TakeFault(operation, params)) {
      answer = {*fault, "application/json",
                R"({"resultCode":)" + std::to_string(*fault) + R"(,"status":{"statusCode":)" +
                    std::to_string(*fault) + R"(,"message":"scripted fault"}})"};
    } else if (std::optional<MorvaneAnswer> normal = service_.Answer(operation, params, request.body)) {
      answer = std::move(*normal);
      // The extra is taken only by a download that succeeded; a failed one leaves it for the next.
      if (operation == "download" && answer.httpStatus == 200) answer.body.append(TakeDownloadExtra(), 'x');
    } else {
      answer = {404, "text/plain", "no such operation\n"};
    }
    {
      std::lock_guard lock(mutex_);
      // Logged before the response goes out, so a client that has its answer already finds the
      // request in the log.
      log_.push_back({operation, params, request.body.size(), answer.httpStatus});
    }
    response.status = answer.httpStatus;
    response.set_content(answer.body, answer.contentType.c_str());
  };
  http_->Get(R"(/mv/([a-z/]+))", handle);
  http_->Post(R"(/mv/([a-z/]+))", handle);

  // Both ways of binding are brought to one number, the port or -1.
  const int bound =
      port ? (http_->bind_to_port("127.0.0.1", port) ? port : -1) : http_->bind_to_any_port("127.0.0.1");
  if (bound <= 0) {
    http_.reset();
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    port_ = static_cast<uint16_t>(bound);
    scheme_ = tls ? "https" : "http";
  }
  // stop() does nothing until the server runs, so Stop() right after Start() would wait forever.
  thread_ = ServeOnThread(*http_);
  return true;
}

// A handler still waiting on a hold would keep the join from returning, hence the release first.
// mutex_ is not kept during the join because running handlers need it to finish.
void MorvaneServer::Stop() {
  if (!http_) return;
  {
    std::lock_guard lock(mutex_);
    releaseHeld_ = true;
  }
  heldReleased_.notify_all();
  http_->stop();
  if (thread_.joinable()) thread_.join();
  http_.reset();
  std::lock_guard lock(mutex_);
  port_ = 0;
}

uint16_t MorvaneServer::Port() const {
  std::lock_guard lock(mutex_);
  return port_;
}

std::string MorvaneServer::Scheme() const {
  std::lock_guard lock(mutex_);
  return scheme_;
}

std::optional<StorageServerEntry> MorvaneServer::ServerEntry() const {
  std::lock_guard lock(mutex_);
  if (!port_) return std::nullopt;
  return StorageServerEntry{2, 1, "", "127.0.0.1", port_, scheme_};
}

// Path faults win and stay; queued ones are used up one by one. A failed "/a" matches "/a" and
// "/a/b" but not "/ab".
std::optional<int> MorvaneServer::TakeFault(const std::string& operation, const MorvaneParams& params) {
  std::lock_guard lock(mutex_);
  if (const auto path = params.find("path"); path != params.end())
    for (const auto& [failed, status] : failedPaths_)
      if (path->second == failed || path->second.rfind(failed + "/", 0) == 0) return status;
  auto it = faults_.find(operation);
  if (it == faults_.end() || it->second.empty()) return std::nullopt;
  const int status = it->second.front();
  it->second.pop_front();
  return status;
}

void MorvaneServer::FailNext(const std::string& operation, int httpStatus, int times) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i) faults_[operation].push_back(httpStatus);
}

void MorvaneServer::LengthenNextDownload(std::size_t extraBytes) {
  std::lock_guard lock(mutex_);
  downloadExtraBytes_ = extraBytes;
}

std::size_t MorvaneServer::TakeDownloadExtra() {
  std::lock_guard lock(mutex_);
  // Read and reset under one lock, so a single download gets the extra.
  return std::exchange(downloadExtraBytes_, 0);
}

void MorvaneServer::FailUnder(const std::string& path, int httpStatus) {
  std::lock_guard lock(mutex_);
  failedPaths_.emplace_back(path, httpStatus);
}

void MorvaneServer::HoldRequest(const std::string& operation, int nth) {
  std::lock_guard lock(mutex_);
  // Holds already released are dropped here; otherwise clearing releaseHeld_ would bring them back
  // into force.
  if (releaseHeld_) holds_.clear();
  holds_[operation] = {nth, 0};
  releaseHeld_ = false;
}

void MorvaneServer::ReleaseHeld() {
  {
    std::lock_guard lock(mutex_);
    releaseHeld_ = true;
  }
  heldReleased_.notify_all();
}

void MorvaneServer::ThrottleRequests(uint32_t bytesPerSecond) {
  std::lock_guard lock(mutex_);
  throttle_ = bytesPerSecond;
}

void MorvaneServer::CarryOnLink(std::size_t bytes) {
  std::chrono::steady_clock::time_point carried;
  {
    std::lock_guard lock(mutex_);
    if (throttle_ == 0 || bytes == 0) return;
    // At 1000 bytes per second, two 500-byte bodies arriving together are carried after 0.5 s and
    // 1 s. Taking the later of the two times keeps an idle link from saving up capacity.
    linkFreeAt_ = std::max(linkFreeAt_, std::chrono::steady_clock::now()) +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(double(bytes) / throttle_));
    carried = linkFreeAt_;
  }
  std::this_thread::sleep_until(carried);
}

void MorvaneServer::OnRequest(std::function<void(const std::string& operation)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void MorvaneServer::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  failedPaths_.clear();
}

std::vector<MorvaneRequest> MorvaneServer::Requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<MorvaneRequest> MorvaneServer::RequestsOf(const std::string& operation) const {
  std::vector<MorvaneRequest> matching;
  // Requests() returns a copy, so moving out of it leaves log_ whole. It locks mutex_ itself; do
  // not hold the lock here.
  for (MorvaneRequest& request : Requests())
    if (request.operation == operation) matching.push_back(std::move(request));
  return matching;
}

std::size_t MorvaneServer::CountOf(const std::string& operation) const {
  return RequestsOf(operation).size();
}

void MorvaneServer::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

}  // namespace fakecloud
