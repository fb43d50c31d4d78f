// The engine's client of the node-directory service (CDS), a process-wide singleton: it
// registers the engine as an agent after every connect and asks for the data nodes that hold a
// file, handing each node list to the file's data manager (event 4).
//
// Threads: records arrive on the connection's receive thread, send time-outs on its send
// thread; node requests come from the data managers' threads.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include "CFileInfo.h"
#include "CPendingList.h"
#include "base/CServiceSocket.h"

class CCDSServiceSocket : public CServiceSocket {
 public:
  static constexpr unsigned int kSendLimitMs = 5000;
  static constexpr unsigned int kSendBufferSize = 2048;
  static constexpr unsigned int kSendBufferCount = 100;
  static constexpr uint32_t kRegistrationValue = 9900;
  static constexpr unsigned int kUnregisteredAgentId = 8;

  static CCDSServiceSocket* Instance();
  static void ResetInstance();

  explicit CCDSServiceSocket(std::chrono::milliseconds reconnectInterval = kReconnectInterval);
  ~CCDSServiceSocket() override;

  // Refused (false) while registered; otherwise starts the connection.
  bool Create(const char* host, unsigned short port, unsigned int recvBufSize);

  // Asks for the nodes of the file: 1 when sent or when a request for the file is already out,
  // 0 when not registered, the file is not open or the request could not be queued. speed 0
  // stands for the file's last request speed.
  int RequestNodeList(CFileInfo& fileInfo, unsigned int speed);
  bool RequestConnect();

  // Node requests awaiting their list, keyed by the storage file number's low 32 bits.
  CPendingList& GetPendingList() { return m_pending; }
  // 1 once the service accepted the registration.
  unsigned int GetConnectState() const { return m_state; }
  unsigned int GetAgentId() const { return m_agentId; }

  unsigned int GetMinimumProtocolSize() override;
  unsigned int GetProtocolSize(unsigned char* data) override;
  void OnConnect() override;
  void OnClose() override;
  void OnReceive(unsigned char* data, unsigned int length) override;
  void OnSendTimeout(unsigned char* data) override;

 private:
  void ReceiveNodeList(const unsigned char* body, uint32_t length);

  static CCDSServiceSocket* s_instance;
  static std::mutex m_mutexOfCDSInstance;

  CPendingList m_pending;
  std::atomic<unsigned int> m_state{0};
  const unsigned int m_agentNo = 0;
  std::atomic<unsigned int> m_agentId{kUnregisteredAgentId};
  std::atomic<unsigned int> m_recvBufSize{0};
};
