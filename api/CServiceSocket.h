// The client API library's service socket (CServiceSocketBase) to the engine's command channel.
// Unlike the engine's service socket it gives up: after six failed connects in a row (one every
// five pauses) it reports OnConnect(-1) and its receive thread ends. A packet queued while there
// is no connection waits, until its deadline, for a SendCommand after the next connect. Stop
// makes each of the two threads report OnClose(0) on its way out; a lost connection is not
// reported, the receive thread just reconnects.
//
// Use: construct, CreateSendMemPool, SetRecvBufSize, Start; Stop before destruction (a subclass
// calls Stop in its own destructor, since the threads call its overrides).
//
// A packet that finds the connection up and nothing else waiting to go is written on the
// caller's thread (see sendOnCallersThread); the send thread writes the rest. A caller waiting
// for its reply reads the connection itself (ReceiveWhile, see callersReadReplies).
//
// Before the connection counts as up, and so before a byte goes either way, the listener that
// took it must belong to this process's user: a port held by another user's program is refused
// with OnConnect(kPortOfAnotherUser), and the connection is closed unused. When the owner cannot
// be checked (the kernel's table unreadable, or no listener in it, as while the engine restarts)
// the connection is closed unused too, logged, and counts as a failed connect.
//
// Threads: OnConnect and the receive thread's OnClose run on the receive thread; OnReceive
// there too, or on a caller's thread inside ReceiveWhile; OnSendTimeout on the send thread or on
// the caller's, the send thread's OnClose on the send thread. SendCommand, IsConnected,
// ReceiveWhile and Stop may be called from any thread, Stop also from the callbacks.
#pragma once

#include <chrono>

#include "base/CServiceSocketBase.h"

namespace ventrix_api {

class CServiceSocket : public CServiceSocketBase {
 public:
  static constexpr unsigned int kMaxFailedConnects = 6;
  static constexpr int kPausesBetweenConnects = 5;
  static constexpr std::chrono::milliseconds kPause{1000};

  CServiceSocket() : CServiceSocket(kPause) {}

  // err 0 after each successful connect; -1 when the receive thread gives up; kPortOfAnotherUser
  // when the port's listener belongs to another user (the receive thread goes on connecting until
  // the receiver stops it).
  virtual int OnConnect(int err) = 0;
  virtual int OnClose(int err) = 0;
  virtual int OnReceive(unsigned char* packet, unsigned int length) = 0;

 protected:
  // pause: each of the pauses between two connect attempts; tests shorten it.
  explicit CServiceSocket(std::chrono::milliseconds pause)
      : CServiceSocketBase(
            ServiceSocketPolicy{kMaxFailedConnects, pause * kPausesBetweenConnects, true, true, true}) {}

 private:
  bool AdmitsPeer(int fd) final;
  void Connected() final { OnConnect(0); }
  void ConnectsGivenUp() final { OnConnect(-1); }
  void Stopped() final { OnClose(0); }
  void FrameReceived(unsigned char* packet, unsigned int length) final { OnReceive(packet, length); }
};

}  // namespace ventrix_api
