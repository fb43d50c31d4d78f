// The fake Morvane storage service over HTTP, or HTTPS with a certificate and key given as PEM
// files, on a loopback port. It serves GET and POST /mv/<operation>?<parameters> with the
// operations of MorvaneService. Every request must carry, in the field "X-Morvane-Auth", an auth
// key the account model knows (the account web API's getStorageTicket issues them), or is
// answered 401. It records every request and can be told to answer the next requests of an
// operation, or every request under a path, with an HTTP error instead, or the next download with
// more bytes than the file holds. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AccountModel.h"
#include "AccountProfile.h"
#include "MorvaneService.h"

namespace httplib {
class Server;
}

namespace fakecloud {

struct MorvaneTls {
  std::string certificateFile;
  std::string keyFile;
};

struct MorvaneRequest {
  std::string operation;  // "list", "upload/part", ...
  MorvaneParams params;
  std::size_t bodySize = 0;
  int httpStatus = 0;  // of the answer
};

class MorvaneServer {
 public:
  explicit MorvaneServer(AccountModel& model);
  ~MorvaneServer();
  MorvaneServer(const MorvaneServer&) = delete;
  MorvaneServer& operator=(const MorvaneServer&) = delete;

  // Listens on 127.0.0.1:port (0: the kernel picks), with TLS when tls is given. False when it
  // cannot listen or the certificate or key cannot be loaded.
  bool Start(uint16_t port = 0, const std::optional<MorvaneTls>& tls = std::nullopt);
  void Stop();
  uint16_t Port() const;
  // "http" or "https".
  std::string Scheme() const;
  // The entry that names this service in getStorageServerInfo; nothing while it is not running.
  std::optional<StorageServerEntry> ServerEntry() const;

  MorvaneService& Service() { return service_; }

  // The next `times` requests of the operation are answered with the HTTP status (and a JSON
  // body carrying it) and change nothing.
  void FailNext(const std::string& operation, int httpStatus, int times = 1);
  // Every request whose "path" parameter names `path` or an item below it is answered the same
  // way, until ClearFaults(): a folder whose download, listing or upload always fails.
  void FailUnder(const std::string& path, int httpStatus);
  // The next answer of a download carries `extraBytes` bytes more than the stored file holds: a
  // service that sends more than it listed.
  void LengthenNextDownload(std::size_t extraBytes);
  void ClearFaults();
  // Called on the serving thread with each request's operation before it is answered, while the
  // client waits for the answer; outside the server's lock, so it may call this server. Nothing
  // clears it.
  void OnRequest(std::function<void(const std::string& operation)> observer);
  // The `nth` request of the operation (counting from 1, from now) gets no answer until
  // ReleaseHeld() or Stop(): a client caught in the middle of a transfer or a command, for the
  // demo's pictures and for tests that act meanwhile. Holds of different operations stand
  // together; a second hold of one operation replaces the first.
  void HoldRequest(const std::string& operation, int nth);
  // Every held request (and any later one of the holds) is answered as usual.
  void ReleaseHeld();
  // Request bodies (the upload parts) come in no faster than this, all requests sharing it as one
  // slow uplink would: a request is answered no sooner than its body could have arrived after
  // those before it. 0: as fast as they come.
  void ThrottleRequests(uint32_t bytesPerSecond);

  std::vector<MorvaneRequest> Requests() const;
  std::vector<MorvaneRequest> RequestsOf(const std::string& operation) const;
  std::size_t CountOf(const std::string& operation) const;
  void ClearLog();

 private:
  std::optional<int> TakeFault(const std::string& operation, const MorvaneParams& params);
  std::size_t TakeDownloadExtra();
  // Waits until the throttled link has carried a body of this size.
  void CarryOnLink(std::size_t bytes);

  AccountModel& model_;
  MorvaneService service_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;

  mutable std::mutex mutex_;
  uint16_t port_ = 0;                                     // guarded by mutex_
  std::string scheme_ = "http";                           // guarded by mutex_
  std::vector<MorvaneRequest> log_;                       // guarded by mutex_
  std::map<std::string, std::deque<int>> faults_;         // guarded by mutex_
  std::vector<std::pair<std::string, int>> failedPaths_;  // guarded by mutex_
  std::size_t downloadExtraBytes_ = 0;                    // guarded by mutex_
  std::function<void(const std::string&)> observer_;      // guarded by mutex_
  struct Hold {
    int nth = 0;
    int seen = 0;
  };
  std::map<std::string, Hold> holds_;                 // guarded by mutex_
  bool releaseHeld_ = false;                          // guarded by mutex_
  uint32_t throttle_ = 0;                             // bytes per second, 0 for none; guarded by mutex_
  std::chrono::steady_clock::time_point linkFreeAt_;  // guarded by mutex_
  std::condition_variable heldReleased_;
};

}  // namespace fakecloud
