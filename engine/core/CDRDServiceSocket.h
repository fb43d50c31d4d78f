// The engine's client of the block directory, a process-wide singleton: it asks which peers hold
// the blocks of a large file, brokers reverse connections through the peer listener and reports
// the files whose blocks the cache holds. Nothing in the engine calls Create, so the link stays
// down: every node and reverse-connect request and every block report is refused and the
// per-file data managers read from the storage server. The pending list's timer runs all the same and times
// out what was filed.
//
// Threads: replies arrive on the connection's receive thread, time-outs on the pending-list
// timer's thread, requests come from the command server's and the I/O threads. A pending entry
// is read and changed only under the pending list's mutex (TMap::Apply) or after it was taken
// out of the list, since the receive and timer threads may both finish the same entry.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "CFileInfo.h"
#include "CPendingList.h"
#include "CSyncTimer.h"
#include "DrdServicePacket.h"
#include "TList.h"
#include "TMap.h"
#include "base/CServiceSocket.h"

class CGiftManager;

// What was last reported of one file's cached blocks.
struct REPORT_FILEINFO_DATA {
  unsigned long long fileNo = 0;
  unsigned long long size = 0;  // always reported as 0
  unsigned int blockCount = 0;
};

class CDRDServiceSocket : public CServiceSocket, public CSyncTimerHandler {
 public:
  static constexpr unsigned int kPendingTimerId = 3000;
  static constexpr unsigned int kPendingTimerPeriodMs = 500;
  static constexpr unsigned int kSendLimitMs = 5000;
  static constexpr unsigned int kSendBufferSize = 2048;
  static constexpr unsigned int kSendBufferCount = 100;
  // Black-list entries one node request can carry within a send buffer.
  static constexpr unsigned int kMaxBlackEntries =
      (kSendBufferSize - sizeof(ST_DRD_NODE_REQ)) / sizeof(ST_DRD_CMD_E2D_BLACKNODE_INFO);

  enum LinkState : unsigned int { kNotLinked = 0, kLinked = 1, kRefused = 2 };

  static CDRDServiceSocket* Instance();
  static void ResetInstance();

  CDRDServiceSocket();
  ~CDRDServiceSocket() override;

  // Refused while linked or without a peer listener; otherwise starts the connection.
  bool Create(const std::u16string& name, const char* host, unsigned short port, unsigned int recvBufSize,
              CGiftManager* giftManager);

  unsigned int GetLinkState() const { return m_linkState; }
  bool IsLinked() const { return m_linkState == kLinked && IsConnected(); }
  CPendingList& GetPendingList() { return m_pending; }
  // The files reported since the link came up, by storage file number; emptied when it drops.
  TMap<unsigned long long, REPORT_FILEINFO_DATA>& GetReportMap() { return m_reports; }

  // Asks for the peers holding the file's blocks, sending along (and emptying) the black list.
  // True without sending when a node request of the file is already in flight; false unless
  // linked and the file is open.
  bool RequestNodeList(unsigned int key, CFileInfo& fileInfo,
                       TList<ST_DRD_CMD_E2D_BLACKNODE_INFO>& blackList);
  // Asks the target peer to connect back to own, quoting the identifier; false unless linked.
  bool RequestReverseConn(const ST_DRD_IP_INFO& target, const ST_DRD_IP_INFO& own, unsigned int reverseId,
                          unsigned long long storageFileNo);
  bool ReportAddFileInfo(unsigned long long storageFileNo, unsigned long long size, unsigned int blockCount);
  bool RequestDisConnect();
  bool ReportMyStatus();
  bool ReportTimeoutNode(const std::vector<unsigned int>& addresses);

  unsigned int GetMinimumProtocolSize() override;
  unsigned int GetProtocolSize(unsigned char* data) override;
  void OnConnect() override;
  void OnClose() override;
  void OnReceive(unsigned char* data, unsigned int length) override;
  void OnSendTimeout(unsigned char* data) override;
  // The pending list's time-outs.
  void OnTimer(unsigned int id) override;

 private:
  bool RequestConnect(const std::u16string& name);
  bool SendRecord(const void* record, unsigned int length);
  void ReceiveReversePush(const unsigned char* data, unsigned int length);
  void ReceiveConnectReply(const unsigned char* data, unsigned int length);
  void ReceiveNodeReply(const unsigned char* data, unsigned int length);

  static CDRDServiceSocket* s_instance;
  static std::mutex s_instanceMutex;

  CPendingList m_pending;
  TMap<unsigned long long, REPORT_FILEINFO_DATA> m_reports;
  CSyncTimer m_pendingTimer;
  std::atomic<unsigned int> m_linkState{kNotLinked};
  std::atomic<unsigned int> m_connectValues[3] = {};
  std::atomic<CGiftManager*> m_giftManager{nullptr};
  std::u16string m_name;
  unsigned int m_recvBufSize = kPacketHeaderSize + kDrdBodyBufferSize;
};
