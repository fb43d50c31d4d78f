// The fake account web server: HTTP on a loopback port, serving
//   GET /webapi/<call>               the account web API (AccountWebHandler), parameters in
//                                    "ussite_" header fields matched without regard to case
//   GET /netcheck.txt                the connectivity probe, a body beginning "kestrumcloud"
//   GET /kestrumcloud/agreement.txt  the terms of use, plain UTF-8 text
//   GET /client/<any name>           the client installer of the profile
// so that Url() serves as both the user-site and the web API address. It records every request
// and can be told to misbehave on the next requests of a call. Thread-safe.
#pragma once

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
#include "AccountWebHandler.h"

namespace httplib {
class Server;
}

namespace fakecloud {

struct AccountFault {
  enum class Kind {
    Pass,      // answer normally (lets a later fault in the queue hit a later request)
    Status,    // answer {"status": status} and do nothing else
    NotJson,   // answer an HTML page
    NoStatus,  // answer a JSON object without "status"
    Drop,      // close the connection without answering
    Body,      // answer `body` as it stands, as JSON
    Redirect,  // answer a redirect (httpStatus, 302 unless given) to the address in `body`
  };
  Kind kind = Kind::Status;
  int status = 0;
  // The HTTP status of the answer (not for Drop); the client reads only the body.
  int httpStatus = 200;
  std::string body;

  static AccountFault Pass() { return {Kind::Pass, 0, 200, {}}; }
  static AccountFault Status(int status, int httpStatus = 200) {
    return {Kind::Status, status, httpStatus, {}};
  }
  static AccountFault NotJson() { return {Kind::NotJson, 0, 200, {}}; }
  static AccountFault NoStatus(int httpStatus = 200) { return {Kind::NoStatus, 0, httpStatus, {}}; }
  static AccountFault Drop() { return {Kind::Drop, 0, 200, {}}; }
  static AccountFault Body(std::string body, int httpStatus = 200) {
    return {Kind::Body, 0, httpStatus, std::move(body)};
  }
  static AccountFault Redirect(std::string location, int httpStatus = 302) {
    return {Kind::Redirect, 0, httpStatus, std::move(location)};
  }
};

struct AccountRequest {
  std::string path;           // "/webapi/login", "/netcheck.txt", ...
  std::string call;           // the web API call ("login"), or the path for other requests
  AccountFields fields;       // the "ussite_" fields, names in lower case
  std::string contentType;    // the request's "Content-Type" field
  std::optional<int> status;  // the "status" answered, when the answer had one
};

class AccountWebServer {
 public:
  explicit AccountWebServer(AccountModel& model);
  ~AccountWebServer();
  AccountWebServer(const AccountWebServer&) = delete;
  AccountWebServer& operator=(const AccountWebServer&) = delete;

  // Listens on 127.0.0.1:port (0: the kernel picks) and serves on threads of its own.
  bool Start(uint16_t port = 0);
  void Stop();
  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string Url() const;

  AccountWebHandler& Handler() { return handler_; }

  // The next `times` requests of the call (a web API name, or a path such as "/netcheck.txt")
  // get the fault instead of their normal answer.
  void FailNext(const std::string& call, AccountFault fault, int times = 1);
  void ClearFaults();

  std::vector<AccountRequest> Requests() const;
  // Called on the serving thread after each request is logged.
  void OnRequest(std::function<void(const AccountRequest&)> observer);
  std::vector<AccountRequest> RequestsOf(const std::string& call) const;
  std::size_t CountOf(const std::string& call) const;
  void ClearLog();

 private:
  struct Answer {
    int httpStatus = 200;
    std::string contentType;
    std::string body;
    std::optional<int> status;
    bool drop = false;
    std::string location = {};  // sent as the Location field when not empty
  };

  std::optional<AccountFault> TakeFault(const std::string& call);
  // Logs the request, applies a scripted fault or else `normal`, and returns what to send.
  Answer Serve(const std::string& path, const std::string& call, AccountFields fields,
               const std::string& contentType, const std::function<std::optional<Answer>()>& normal);

  AccountWebHandler handler_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  uint16_t port_ = 0;

  mutable std::mutex mutex_;
  std::vector<AccountRequest> log_;
  std::function<void(const AccountRequest&)> observer_;  // guarded by mutex_
  std::map<std::string, std::deque<AccountFault>> faults_;
};

}  // namespace fakecloud
