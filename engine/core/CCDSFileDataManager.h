// The data manager of one cloud file read from data nodes that the node-directory service
// names, instead of the storage server: it opens the file at the file-open server, asks the
// directory for the file's nodes, connects a CCDSDataSocket to each and lets its data-socket
// handler serve the file's reads over them. Read-only: Write always fails.
//
// Threads: entered from the command server's threads (open, close, read), the file-open and
// directory clients' threads (events 2 and 4) and the I/O thread (socket events 5, 7, 8). The
// handler is created by Start and lives until the destructor; the node set has its own lock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "CDataSockHandlerBase.h"
#include "CFileDataManager.h"
#include "CdsPacket.h"

class CCDSFileDataManager : public CFileDataManager {
 public:
  using HandlerFactory = std::function<std::unique_ptr<CDataSockHandlerBase>(CFileDataManager&)>;

  static constexpr unsigned int kNodeRequestSpeed = 3500;
  static constexpr int kCallbackTimeoutSeconds = 5;
  static constexpr int kNodeConnectIntervalMs = 3000;
  static constexpr int kNodeConnectRetries = 3;

  // handlerFactory makes the data-socket handler when the manager starts.
  CCDSFileDataManager(CFileManager* fileManager, HandlerFactory handlerFactory);
  ~CCDSFileDataManager() override;

  void Start() override;
  void Stop() override;
  int FileOpen(unsigned int callId, bool writeMode) override;
  int FileClose(unsigned int callId, int upOkFlag) override;
  int Read(unsigned int callId, int clientType, unsigned long long userFileNo, long long pos,
           unsigned int size, unsigned char* buf, const char* snack, const char* auth) override;
  // The node path only reads: -1.
  int Write(unsigned int callId, int clientType, unsigned long long userFileNo, long long pos,
            unsigned int size, unsigned char* buf, const char* snack, const char* auth,
            const std::string& blockSignature) override;
  void OnRecive(unsigned int id, int event) override;
  void NotifyReadComplete(unsigned int callId, const unsigned char* data, unsigned int size) override;
  void NotifyWriteComplete(unsigned int callId) override;
  void NotifyErrorMsg(unsigned int callId, int error) override;
  // Asks the node-directory service for the file's nodes.
  void NodeRequest() override;
  bool IsDataSocketEmpty() override;
  void NotifyOpenComplete(unsigned int) override {}
  void DestroyDataSocketHandler() override {}

  // Keeps the nodes of kinds 1 and 17, greatest ordering value first.
  void SetNodeInfo(const std::vector<cdsCOMMON_NODE_INFO>& nodes);

 private:
  static constexpr uint32_t kNodeKindFirst = 1;
  static constexpr uint32_t kNodeKindSecond = 17;

  // Sends the open at the file-open server; a refusal answers the call with the given kind.
  int SendOpen(unsigned int callId, bool writeMode, int refusalKind);
  void UFRRespOpen(unsigned int key);
  void NodeResponse(unsigned int fileNo);
  void CloseDataSocket(unsigned int socketId);
  void ServeUnlessClosing();
  void Answer(unsigned int callId, int ret, const unsigned char* data, unsigned long long size, int kind);

  const HandlerFactory m_handlerFactory;
  std::unique_ptr<CDataSockHandlerBase> m_handler;
  std::mutex m_nodeMutex;
  std::multiset<cdsCOMMON_NODE_INFO, CDS_LessFunctionClass> m_nodes;
  // The open call of the file manager still to be answered when the server accepts the open.
  std::atomic<unsigned int> m_openCallToAnswer{0};
};
