// The fake metadata server: a loopback TCP listener that answers the metadata protocol from
// the shared account model, records every request it receives, and can be told to misbehave
// on given request codes. I/O runs on one thread of its own; every public operation may be
// called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AccountModel.h"
#include "UdmCodec.h"
#include "UdmHandler.h"

namespace fakecloud {

struct UdmFault {
  enum class Kind {
    Pass,       // answer normally (lets a later fault in the queue hit a later request)
    Result,     // answer with this result code, other fields zero
    Silence,    // answer nothing
    Drop,       // close the connection instead of answering
    BadCheck,   // answer with a wrong check field
    WrongCode,  // answer with a reply code that does not match the request
    ZeroKey,    // answer with key 0 instead of the request's key
    Malformed,  // listings: one entry more than the frame holds; others: the reply cut after ret
  };
  Kind kind = Kind::Result;
  int result = 0;
};

struct LoggedRequest {
  udm::Header header;
  std::vector<uint8_t> bytes;  // the whole frame as received
  int result = kNoReply;       // the ret answered, or kNoReply
};

class UdmServer {
 public:
  explicit UdmServer(AccountModel& model);
  ~UdmServer();
  UdmServer(const UdmServer&) = delete;
  UdmServer& operator=(const UdmServer&) = delete;

  // Listens on 127.0.0.1:port (0: the kernel picks) and starts the I/O thread.
  bool Start(uint16_t port = 0);
  // Closes the listener and every connection and joins the I/O thread.
  void Stop();
  uint16_t Port() const { return port_; }

  UdmHandler& Handler() { return handler_; }

  // The next `times` requests with this code get the fault instead of their normal answer.
  void FailNext(uint16_t code, UdmFault fault, int times = 1);
  void ClearFaults();
  // Closes every open connection (the listener stays).
  void DropConnections();

  std::vector<LoggedRequest> Requests() const;
  std::size_t CountOf(uint16_t code) const;
  void ClearLog();
  // Waits until count requests of this code have arrived in all; false when time ran out.
  bool WaitForRequests(uint16_t code, std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  class Session;
  struct Io;

  void Accept();
  // The reply to send for one frame (none for silence); sets drop when the connection must close.
  std::optional<std::vector<uint8_t>> Answer(const std::vector<uint8_t>& frame, bool& drop);
  std::optional<UdmFault> TakeFault(uint16_t code);

  AccountModel& model_;
  UdmHandler handler_;
  std::unique_ptr<Io> io_;
  std::thread thread_;
  uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  std::vector<LoggedRequest> log_;
  std::map<uint16_t, std::deque<UdmFault>> faults_;
};

}  // namespace fakecloud
