// The request engine behind the exported calls: owns the connection to the engine's command
// channel, numbers the requests, sends them one at a time and puts each caller to sleep until the
// reply with its number arrives, the engine announces its end, or the reply wait (30 s) passes.
// Callers on several threads have several requests in flight: the engine answers each by its
// number, in any order, and an upload keeps its next writes on the way this way.
//
// Threads: callers enter API_Request from any thread and queue on the request mutex only to
// send, in the order they come. A caller waiting for its reply reads the connection itself (one
// at a time; what it reads for the others reaches them through the pending map), so OnReceive
// runs on a waiting caller's thread or on the socket's receive thread;
// the receive thread runs OnConnect and, on the engine's stop notice, the engine-stop handler.
// Locks are taken in the orders request mutex -> the socket's read lock -> receive mutex ->
// response mutex (callers) and the socket's read lock -> receive mutex -> response mutex
// (receive thread).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "CDBPendingMap.h"
#include "CLocalSocket.h"
#include "CommandChannel.h"
#include "EngineResult.h"

namespace ventrix_api {

// The request engine's waits and the engine's port. The defaults are the product's; tests
// shorten the waits, and a fuzzer plays the engine on a port of its own.
struct CommandTimings {
  std::chrono::milliseconds replyWait{30000};   // a request's wait for its reply
  std::chrono::milliseconds connectWait{5000};  // Start's wait for the first connect
  std::chrono::milliseconds reconnectPause{CServiceSocket::kPause};
  unsigned short enginePort = kEnginePort;
};

class CCommandHandler : public CLocalSocketParent {
 public:
  static constexpr unsigned int kSendTimeoutMs = 5000;

  // onEngineStop runs once, on the receive thread, when the engine's stop notice arrives.
  CCommandHandler(const CommandTimings& timings, std::function<void()> onEngineStop);
  ~CCommandHandler();
  CCommandHandler(const CCommandHandler&) = delete;
  CCommandHandler& operator=(const CCommandHandler&) = delete;

  // Starts connecting to the engine (127.0.0.1, the timings' port) in the background.
  void Start();
  // Returns once the first connect has succeeded or failed, or the connect wait has passed.
  void WaitForEngineConnect();
  // 0 while connected; -953 when the port's listener belonged to another user (nothing was sent
  // to it); -952 otherwise.
  int IsEngineConnect() const { return m_status; }
  bool IsEngineStopped() const { return m_engineStopped; }

  // request: a whole packet whose header holds its code and attrlen; its callbackid and check
  // are filled in here. response: a zeroed buffer of responseSize bytes that receives the reply
  // packet (at most responseSize bytes of it); responseSize becomes the reply's size, 0 when none
  // came. Returns the reply's ret, or -955, -953, -952 or -916, which is then also written into
  // the response's ret.
  int API_Request(unsigned char* request, unsigned char* response, uint32_t& responseSize);

  // Stops the connection; the destructor does it too.
  void Stop();

  // For tests: the reply wait of the requests sent from now on.
  void SetReplyWait(std::chrono::milliseconds wait) { m_replyWaitMs = wait.count(); }

  int OnConnect(int err) override;
  int OnClose(int err) override;
  int OnReceive(unsigned char* packet, unsigned int length) override;

 private:
  int SendCommand(CMD& command);
  void ResponseCommandImmediate(const unsigned char* packet, unsigned int length);

  const CommandTimings m_timings;
  std::atomic<std::chrono::milliseconds::rep> m_replyWaitMs;
  const std::function<void()> m_onEngineStop;

  std::mutex m_requestMutex;
  std::mutex m_receiveMutex;
  std::mutex m_responseMutex;  // guards the answered flags of the pending calls
  std::condition_variable m_responseCondition;

  std::mutex m_connectMutex;
  std::condition_variable m_connectCondition;
  bool m_connecting = false;

  std::atomic<int> m_status{EngineResult::kNotConnected};
  std::atomic<bool> m_engineStopped{false};
  CDBPendingMap m_pendingMap;
  CLocalSocket m_socket;
};

}  // namespace ventrix_api
