// The metadata client's connection to the metadata server: frames are a 16-byte header and
// the body length its u16 at +8 gives. Events go to the owning CDatabaseManager, whose back
// pointer is cleared before the connection stops.
#pragma once

#include <atomic>
#include <chrono>

#include "base/CServiceSocket.h"

class CDatabaseManager;

class CUDMSocket : public CServiceSocket {
 public:
  static constexpr unsigned int kRecvBufferSize = 65551;
  static constexpr unsigned int kSendBufferSize = 2048;
  static constexpr unsigned int kSendBufferCount = 100;

  explicit CUDMSocket(std::chrono::milliseconds reconnectInterval = kReconnectInterval);
  ~CUDMSocket() override;

  // Send pool, receive buffer, then the connection's threads; false when one fails.
  bool Create(const char* host, unsigned short port);
  void SetParent(CDatabaseManager* parent) { m_parent = parent; }

  unsigned int GetMinimumProtocolSize() override;
  unsigned int GetProtocolSize(unsigned char* data) override;
  void OnConnect() override;
  void OnClose() override;
  void OnReceive(unsigned char* data, unsigned int length) override;
  void OnSendTimeout(unsigned char* data) override;

 private:
  std::atomic<CDatabaseManager*> m_parent{nullptr};
};
