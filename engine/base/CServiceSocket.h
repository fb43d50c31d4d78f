// Base of the engine's long-lived client connections to its servers: the service socket
// (CServiceSocketBase) that tries again every reconnect interval (5 s) until stopped, and fails
// a packet queued while there is no connection at once through OnSendTimeout.
//
// OnConnect follows each successful connect; OnClose reports a connection that was up and is
// found lost (closed by the server, failed, or dropped for an invalid frame), never one ended by
// Stop; OnReceive gets each whole frame. They run on the receive thread (see CServiceSocketBase
// for the rest of the contract and the threads).
#pragma once

#include <chrono>

#include "base/CServiceSocketBase.h"

class CServiceSocket : public CServiceSocketBase {
 public:
  static constexpr std::chrono::milliseconds kReconnectInterval{5000};

  CServiceSocket() : CServiceSocket(kReconnectInterval) {}

  virtual void OnConnect() = 0;
  // Requests sent on the lost connection will get no reply.
  virtual void OnClose() = 0;
  virtual void OnReceive(unsigned char* data, unsigned int length) = 0;

 protected:
  // reconnectInterval: the pause after a failed connect; tests shorten it.
  explicit CServiceSocket(std::chrono::milliseconds reconnectInterval)
      : CServiceSocketBase(ServiceSocketPolicy{0, reconnectInterval, false}) {}

 private:
  void Connected() final { OnConnect(); }
  void ConnectionLost() final { OnClose(); }
  void FrameReceived(unsigned char* data, unsigned int length) final { OnReceive(data, length); }
};
