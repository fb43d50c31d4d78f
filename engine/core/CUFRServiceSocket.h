// The engine's one connection to the file-open server (UFR), a process-wide singleton. It
// greets the server after every connect, sends the signed open and close requests of the
// per-file data managers and hands each reply to the data manager that filed its pending
// entry, as event 2 (open) or 3 (close).
//
// Threads: replies and the loss of the connection arrive on the connection's receive thread,
// send time-outs on its send thread, requests come from the command server's and the I/O
// threads.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include "CFileInfo.h"
#include "CFileManagerOwner.h"
#include "CPendingList.h"
#include "EngineResult.h"
#include "UfrPacket.h"
#include "base/CServiceSocket.h"

class CUFRServiceSocket : public CServiceSocket {
 public:
  static constexpr unsigned int kSendLimitMs = 5000;
  static constexpr unsigned int kSendBufferSize = 2048;
  static constexpr unsigned int kSendBufferCount = 100;

  enum LinkState : unsigned int { kNotGreeted = 0, kHelloAccepted = 1, kHelloRefused = 2 };

  static CUFRServiceSocket* Instance();
  static void ResetInstance();

  explicit CUFRServiceSocket(std::chrono::milliseconds reconnectInterval = kReconnectInterval);
  ~CUFRServiceSocket() override;

  // Refused (false) while the link is up; otherwise stores the owner and starts the connection.
  bool Create(CFileManagerOwner* owner, const char* host, unsigned short port, unsigned int recvBufSize);
  // Called before the owner goes away.
  void ResetCmdSocketPointer() { m_owner = nullptr; }

  unsigned int GetLinkState() const { return m_linkState; }
  // Connected and greeted: opens and closes can be sent.
  bool IsLinked() const { return m_linkState == kHelloAccepted && IsConnected(); }
  CPendingList& GetPendingList() { return m_pending; }

  // Sends the open of the file in its requested mode; false when refused or not queued.
  bool RequestOpen(unsigned int key, CFileInfo& fileInfo);
  // Sends the close with the file's final length; false when refused or not queued.
  bool RequestClose(unsigned int key, CFileInfo& fileInfo);

  unsigned int GetMinimumProtocolSize() override;
  unsigned int GetProtocolSize(unsigned char* data) override;
  void OnConnect() override;
  void OnClose() override;
  void OnReceive(unsigned char* data, unsigned int length) override;
  void OnSendTimeout(unsigned char* data) override;

 private:
  bool RequestHello();
  // Answers every open and close sent on the connection that just ended with EngineResult::kLinkDown.
  void FailRequestsOfLostConnection();
  // Records which request the entry under key waits for.
  void MarkRequest(unsigned int key, uint16_t requestCode);
  CALLBACK_DATA* EntryWaitingFor(unsigned int key, uint16_t requestCode);
  void ReceiveOpen(const unsigned char* data, unsigned int length);
  void ReceiveClose(const unsigned char* data, unsigned int length);

  static CUFRServiceSocket* s_instance;
  static std::mutex s_instanceMutex;

  CPendingList m_pending;
  std::atomic<unsigned int> m_linkState{kNotGreeted};
  std::atomic<CFileManagerOwner*> m_owner{nullptr};
  unsigned int m_recvBufSize = kUfrRecvBufferSize;
};
