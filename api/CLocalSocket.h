// The client API library's connection to the engine's command channel: the service socket with
// the framing of the channel's 16-byte headers, passing connects, closes and whole packets on to
// its parent.
#pragma once

#include <chrono>

#include "api/CServiceSocket.h"

namespace ventrix_api {

// What a local socket reports to; the callbacks run on the socket's threads (see CServiceSocket).
class CLocalSocketParent {
 public:
  virtual int OnConnect(int err) = 0;
  virtual int OnClose(int err) = 0;
  virtual int OnReceive(unsigned char* packet, unsigned int length) = 0;

 protected:
  ~CLocalSocketParent() = default;
};

class CLocalSocket : public CServiceSocket {
 public:
  static constexpr unsigned int kHeaderSize = 16;
  static constexpr unsigned int kSendBuffers = 100;

  // recvBufSize: the largest packet taken, header included; also the size of each send buffer.
  // pause: see CServiceSocket; tests shorten it.
  explicit CLocalSocket(unsigned int recvBufSize, std::chrono::milliseconds pause = kPause);
  ~CLocalSocket() override;

  unsigned int GetMinimumProtocolSize() override { return kHeaderSize; }
  // 16 + the header's attrlen; 0 when that exceeds the receive buffer.
  unsigned int GetProtocolSize(unsigned char* header) override;

  // Starts connecting to host:port in the background; true at once when already connected.
  // False (and the socket stopped) when the send pool or the threads cannot be made.
  bool Connect(const char* host, unsigned short port);

  int OnConnect(int err) override;
  int OnClose(int err) override;
  int OnReceive(unsigned char* packet, unsigned int length) override;

  // Set before Connect.
  void SetParent(CLocalSocketParent* parent) { m_parent = parent; }

 protected:
  // The engine's stop notice goes to the receive thread, whose OnReceive may end the engine:
  // never a caller's thread in the middle of its request.
  bool DeliversOnCallersThread(const unsigned char* packet, unsigned int length) override;

 private:
  const unsigned int m_recvBufSize;
  CLocalSocketParent* m_parent = nullptr;
};

}  // namespace ventrix_api
