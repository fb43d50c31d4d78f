// A loopback TCP server for the fake service's binary protocols whose frames are a 16-byte
// header {u16 version, u16 code, u32 key, u32 body length, u32 check} and a body. It reads
// whole frames, lets the subclass answer each one, records every request it receives and can
// be told to misbehave on given request codes. I/O runs on one thread of its own, which is
// also the thread that calls Handle and OnSessionEnd; every public operation may be called
// from any thread. A subclass calls Stop() in its own destructor.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "UdmCodec.h"
#include "UdmHandler.h"

namespace fakecloud {

struct ServerFault {
  enum class Kind {
    Pass,       // answer normally (lets a later fault in the queue hit a later request)
    Result,     // answer with this result code, other fields zero
    Applied,    // carry the request out, then answer as Result does (a reply the client lost)
    Silence,    // answer nothing
    Drop,       // close the connection instead of answering
    BadCheck,   // answer with a wrong check field
    WrongCode,  // answer with a reply code that does not match the request
    ZeroKey,    // answer with key 0 instead of the request's key
    Delay,      // answer normally after the delay
    CutReply,   // send the first half of the answer, then close the connection
    NoServer,   // file-open server: an open reply that names no storage server
    BadLength,  // storage server: a read reply whose data length exceeds the bytes it carries
    Malformed,  // metadata server: listings claim one entry more than the frame holds; others are
                // cut after the result
  };
  Kind kind = Kind::Result;
  int result = 0;
  std::chrono::milliseconds delay{0};
};

struct LoggedFrame {
  udm::Header header;
  std::vector<uint8_t> bytes;  // the whole frame as received, or its header only (KeepRequestBytes)
  int result = kNoReply;       // the result answered, or kNoReply
};

class FrameServer {
 public:
  explicit FrameServer(uint32_t maxBody);
  virtual ~FrameServer();
  FrameServer(const FrameServer&) = delete;
  FrameServer& operator=(const FrameServer&) = delete;

  // Listens on 127.0.0.1:port (0: the kernel picks) and starts the I/O thread.
  bool Start(uint16_t port = 0);
  // Closes the listener and every connection and joins the I/O thread.
  void Stop();
  uint16_t Port() const { return port_; }

  // The next `times` requests with this code get the fault instead of their normal answer.
  void FailNext(uint16_t code, ServerFault fault, int times = 1);
  void ClearFaults();
  // Closes every open connection (the listener stays).
  void DropConnections();
  // The requests' bytes arrive no faster than this, all connections sharing it as one slow uplink
  // would; 0: as fast as they come. A request is answered once its last byte arrived.
  void ThrottleRequests(uint32_t bytesPerSecond);
  // false: the log keeps each request's header only, so that a long-running server's memory
  // does not grow with every byte written to it. On by default.
  void KeepRequestBytes(bool keep);

  std::vector<LoggedFrame> Requests() const;
  // Called on the I/O thread after each request is logged (its bytes as the log keeps them).
  void OnRequest(std::function<void(const LoggedFrame&)> observer);
  std::size_t CountOf(uint16_t code) const;
  void ClearLog();
  // Waits until count requests of this code have arrived in all; false when time ran out.
  bool WaitForRequests(uint16_t code, std::size_t count, std::chrono::milliseconds timeout) const;

 protected:
  // The answer to one whole frame of a connection (session numbers are never reused).
  virtual UdmOutcome Handle(uint64_t session, const std::vector<uint8_t>& frame) = 0;
  // The answer that carries only a result, for the Result fault.
  virtual std::vector<uint8_t> BareReply(uint16_t requestCode, uint32_t key, int32_t result) = 0;
  // Applies a fault of this protocol's own kinds to a normal answer.
  virtual void Distort(const ServerFault&, uint16_t /*requestCode*/, std::vector<uint8_t>&) {}
  virtual void OnSessionEnd(uint64_t) {}

  // A reply frame: header (version, code + 0x1000, key; length and check set by FinishReply) and
  // the result at +16.
  static WireWriter StartReply(uint16_t version, uint16_t requestCode, uint32_t key, int32_t result);

 private:
  class Session;
  struct Io;
  struct Answer {
    std::optional<std::vector<uint8_t>> reply;
    bool drop = false;
    std::chrono::milliseconds delay{0};
    bool cut = false;  // send half of the reply, then close
  };

  void Accept();
  Answer Respond(uint64_t session, const std::vector<uint8_t>& frame);
  std::optional<ServerFault> TakeFault(uint16_t code);

  // When the throttled link has carried `bytes` more, counting from when it is free; nothing
  // when unthrottled. I/O thread only.
  std::optional<std::chrono::steady_clock::time_point> CarryOnLink(std::size_t bytes);

  const uint32_t maxBody_;
  std::atomic<uint32_t> throttle_{0};  // bytes per second, 0 for none
  std::unique_ptr<Io> io_;
  std::thread thread_;
  uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  std::vector<LoggedFrame> log_;
  std::function<void(const LoggedFrame&)> observer_;  // guarded by mutex_
  std::map<uint16_t, std::deque<ServerFault>> faults_;
  bool keepRequestBytes_ = true;
};

}  // namespace fakecloud
