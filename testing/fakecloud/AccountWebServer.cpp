/*
 * Runs an httplib server on a loopback port and sends its routes through one function, Serve(),
 * which either applies a fault scripted for the call or runs the route's own normal answer. Web
 * API calls get that answer from the AccountWebHandler, the other routes from fixed text or the
 * handler's profile. Serve() logs the request before the reply goes out, so a client holding an
 * answer finds its request in the log. The log, the fault queues and the observer are shared
 * between serving threads and callers under mutex_.
 */
#include "AccountWebServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "ClientPackage.h"
#include "HttpServing.h"

namespace fakecloud {
namespace {

constexpr char kJson[] = "application/json";
constexpr char kText[] = "text/plain; charset=utf-8";

std::string Lower(std::string text) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F can be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

int PortOf(const sockaddr_storage& address) {
  // -1 is no real port, so a socket that is not IPv4 cannot match in DropConnection().
  return address.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port) : -1;
}

// Shuts down this process's TCP connection from localPort to remotePort, so that the peer sees
// it closed without an answer. httplib gives a handler no access to its socket; the pair of
// ports names it.
void DropConnection(int localPort, int remotePort) {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return;
  while (const dirent* entry = readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    // atoi() turns "." and ".." into 0, so this skips them along with the standard streams.
    if (fd <= 2) continue;
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    // Plain files fail here because they are not sockets, and a listening socket fails because it
    // has no peer.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
      continue;
    // A client in this same process holds the other end with the ports swapped, so it is not
    // matched: if the server's end reads 8080 to 50000, the client's reads 50000 to 8080.
    // shutdown() leaves the descriptor open for httplib, which still owns it; close() would free
    // its number for reuse.
    if (PortOf(local) == localPort && PortOf(peer) == remotePort) shutdown(fd, SHUT_RDWR);
  }
  closedir(folder);
}

AccountFields UssiteFields(const httplib::Request& request) {
  AccountFields fields;
  for (const auto& [name, value] : request.headers) {
    std::string lower = Lower(name);
    // "USSITE_DeviceId" is stored as "ussite_deviceid" with its value unchanged. If a name comes
    // twice, the value met later replaces the earlier one.
    if (lower.rfind("ussite_", 0) == 0) fields[lower] = value;
  }
  return fields;
}

}  // namespace

AccountWebServer::AccountWebServer(AccountModel& model) : handler_(model) {}

AccountWebServer::~AccountWebServer() { Stop(); }

bool AccountWebServer::Start(uint16_t port) {
  Stop();
  http_ = std::make_unique<httplib::Server>();
  auto reply = [](httplib::Response& response, const Answer& answer) {
    response.status = answer.httpStatus;
    if (!answer.location.empty()) response.set_header("Location", answer.location);
    response.set_content(answer.body, answer.contentType.c_str());
  };
  // Holds reply by copy, and the routes hold copies of serve, because they run after Start() has
  // returned and its locals are gone.
  auto serve = [this, reply](const httplib::Request& request, httplib::Response& response,
                             const std::string& call, const AccountFields& fields,
                             const std::function<std::optional<Answer>()>& normal) {
    const Answer answer = Serve(request.path, call, fields, request.get_header_value("Content-Type"), normal);
    if (answer.drop)
      DropConnection(request.local_port, request.remote_port);
    else
      reply(response, answer);
  };

  http_->Get(R"(/webapi/([A-Za-z]+))",
             [this, serve](const httplib::Request& request, httplib::Response& response) {
               const std::string call = request.matches[1];
               const AccountFields fields = UssiteFields(request);
               // Capturing call and fields by reference works because Serve() runs the function
               // before it returns. A faulted call does not get here, so a faulted login issues no
               // key and the previous key stays valid.
               serve(request, response, call, fields, [this, &call, &fields]() -> std::optional<Answer> {
                 std::optional<AccountAnswer> answer = handler_.Answer(call, fields);
                 if (!answer) return std::nullopt;
                 return Answer{200, kJson, answer->body, answer->status};
               });
             });
  http_->Get("/netcheck.txt", [serve](const httplib::Request& request, httplib::Response& response) {
    // The path stands in for the call name, so FailNext("/netcheck.txt", ...) reaches this route.
    serve(request, response, request.path, UssiteFields(request), [] {
      return std::optional<Answer>(Answer{200, kText, "kestrumcloud\n", std::nullopt});
    });
  });
  http_->Get("/kestrumcloud/agreement.txt",
             [this, serve](const httplib::Request& request, httplib::Response& response) {
               serve(request, response, request.path, UssiteFields(request), [this] {
                 return std::optional<Answer>(Answer{200, kText, handler_.Profile().termsText, std::nullopt});
               });
             });

  // The name after /client/ is not looked at: each path gets the installer of the profile as it is
  // at that moment.
  http_->Get(R"(/client/.*)", [this, serve](const httplib::Request& request, httplib::Response& response) {
    serve(request, response, request.path, UssiteFields(request), [this] {
      return std::optional<Answer>(Answer{200, "application/vnd.debian.binary-package",
                                          ClientInstaller(handler_.Profile()), std::nullopt});
    });
  });

  // bind_to_port() returns a bool and bind_to_any_port() a port or -1, so both are brought to one
  // form: the bound port, or -1 on failure.
  const int bound =
      port ? (http_->bind_to_port("127.0.0.1", port) ? port : -1) : http_->bind_to_any_port("127.0.0.1");
  if (bound <= 0) {
    http_.reset();
    return false;
  }
  port_ = static_cast<uint16_t>(bound);
  // Needs port_ set first, since Url() is built from it, and comes before the serving thread so
  // that no request is answered with an earlier address.
  handler_.SetSiteUrl(Url());
  // stop() does nothing until the server runs, so Stop() right after Start() would wait forever.
  thread_ = ServeOnThread(*http_);
  return true;
}

// Does nothing when not started, which lets Start() and the destructor call it freely. The join
// must come before the reset because the thread runs on *http_. The log, the scripted faults and
// the handler's state survive a stop and a new start.
void AccountWebServer::Stop() {
  if (!http_) return;
  http_->stop();
  if (thread_.joinable()) thread_.join();
  http_.reset();
  port_ = 0;
}

std::string AccountWebServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

AccountWebServer::Answer AccountWebServer::Serve(const std::string& path, const std::string& call,
                                                 AccountFields fields, const std::string& contentType,
                                                 const std::function<std::optional<Answer>()>& normal) {
  Answer answer;
  // Takes at most one fault per request. With Pass and then Status(106) queued, the first request
  // is answered normally and the second gets {"status":106}.
  std::optional<AccountFault> fault = TakeFault(call);
  if (!fault || fault->kind == AccountFault::Kind::Pass) {
    std::optional<Answer> normalAnswer = normal();
    // An unknown call becomes a 404 with no "status", and is still logged below.
    answer = normalAnswer ? *normalAnswer : Answer{404, kText, "no such call\n", std::nullopt};
  } else {
    switch (fault->kind) {
      case AccountFault::Kind::Status:
        answer = {fault->httpStatus, kJson, "{\"status\":" + std::to_string(fault->status) + "}",
                  fault->status};
        break;
      case AccountFault::Kind::NotJson:
        answer = {fault->httpStatus, "text/html",
                  "<html><head><title>Maintenance</title></head><body>Service maintenance</body></html>",
                  std::nullopt};
        break;
      case AccountFault::Kind::NoStatus:
        answer = {fault->httpStatus, kJson, "{\"message\":\"busy\"}", std::nullopt};
        break;
      case AccountFault::Kind::Body:
        // The body is not parsed, so the log shows no status for this request even if the text
        // contains one.
        answer = {fault->httpStatus, kJson, fault->body, std::nullopt};
        break;
      case AccountFault::Kind::Redirect:
        answer = {fault->httpStatus, kText, "moved\n", std::nullopt};
        answer.location = fault->body;
        break;
      case AccountFault::Kind::Drop:
      // Pass was handled above and cannot arrive here; its label only makes the switch name each
      // kind.
      case AccountFault::Kind::Pass:
        answer.drop = true;
        break;
    }
  }
  const AccountRequest logged{path, call, std::move(fields), contentType, answer.status};
  std::function<void(const AccountRequest&)> observer;
  {
    std::lock_guard lock(mutex_);
    log_.push_back(logged);
    // Copied so that it can be called after the lock is released: mutex_ is not recursive, and an
    // observer that calls Requests() or FailNext() would otherwise deadlock.
    observer = observer_;
  }
  if (observer) observer(logged);
  return answer;
}

std::optional<AccountFault> AccountWebServer::TakeFault(const std::string& call) {
  std::lock_guard lock(mutex_);
  // Looks up with find() because operator[] would add an empty queue for each call that was never
  // scripted.
  auto it = faults_.find(call);
  if (it == faults_.end() || it->second.empty()) return std::nullopt;
  AccountFault fault = it->second.front();
  it->second.pop_front();
  return fault;
}

void AccountWebServer::FailNext(const std::string& call, AccountFault fault, int times) {
  std::lock_guard lock(mutex_);
  // Adds behind faults already queued for the call; a count of zero or less adds nothing.
  for (int i = 0; i < times; ++i) faults_[call].push_back(fault);
}

void AccountWebServer::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

void AccountWebServer::OnRequest(std::function<void(const AccountRequest&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::vector<AccountRequest> AccountWebServer::Requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<AccountRequest> AccountWebServer::RequestsOf(const std::string& call) const {
  std::vector<AccountRequest> matching;
  // Requests() takes the lock and returns a copy, so the entries can be moved out here without
  // touching log_, and this method must not lock mutex_ itself.
  for (AccountRequest& request : Requests())
    if (request.call == call) matching.push_back(std::move(request));
  return matching;
}

std::size_t AccountWebServer::CountOf(const std::string& call) const { return RequestsOf(call).size(); }

void AccountWebServer::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

}  // namespace fakecloud
