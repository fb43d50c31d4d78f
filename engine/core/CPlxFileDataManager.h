// The per-file data manager of the engine: moves the contents of one open cloud file. It asks
// the file-open server to open the file, connects a data socket to the storage server the reply
// names (several for a file written, where the link has room for them), hands every read and
// write to its data-socket handler and turns the sockets' events into answers to the file
// manager. For a large file opened for reading it can ask the block directory for peers holding
// the file's blocks; while the directory is not linked it always falls back to the storage
// server. It listens on a port of its own for peers that connect back; such a peer must first
// name a reverse connection this file asked for, so while no reverse connection is asked for
// every peer is refused.
//
// Call id 0 answers nobody: the file is opened again with it when a write finds no connection,
// and the sockets that reconnect to the storage server carry it, so that neither answers a call
// that did not ask for it.
//
// Threads: entered from the command server's threads (open, close, read, write), the file-open
// client's threads (events 2, 3), the block directory's threads (event 4) and the I/O thread
// (socket events, accepts). The handler guards its lists; the node set has a mutex of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CAcceptor.h"
#include "CDataSockHandler.h"
#include "CFileDataManager.h"
#include "CFileManager.h"
#include "CPlxDataSocket.h"
#include "DrdServicePacket.h"
#include "ReverseIdList.h"
#include "TList.h"

// Where a file's listener for peers that connect back listens.
struct PeerListenPlace {
  std::string address = "0.0.0.0";
  bool randomPort = true;  // a random free port of the peer range; false: the kernel picks one
};

class CPlxFileDataManager : public CFileDataManager, public CAcceptor {
 public:
  static constexpr int kConnectIntervalMs = 5000;
  static constexpr int kConnectAttempts = 5;
  // Connections to the storage server of a file open for writing, where the link has room for
  // them (see AddWriteConnections).
  static constexpr unsigned int kWriteConnections = 3;
  // Files of this many used blocks or more ask the block directory for peers.
  static constexpr unsigned int kNodeRequestBlocks = 640;

  explicit CPlxFileDataManager(CFileManager* fileManager, PeerListenPlace listenPlace = {});
  ~CPlxFileDataManager() override;

  // Makes the data managers of a file manager.
  static CFileManager::DataManagerFactory Factory(PeerListenPlace listenPlace = {});

  void Start() override;
  void Stop() override;
  int FileOpen(unsigned int callId, bool writeMode) override;
  int FileClose(unsigned int callId, int upOkFlag) override;
  int Read(unsigned int callId, int clientType, unsigned long long userFileNo, long long pos,
           unsigned int size, unsigned char* buf, const char* snack, const char* auth) override;
  int Write(unsigned int callId, int clientType, unsigned long long userFileNo, long long pos,
            unsigned int size, unsigned char* buf, const char* snack, const char* auth,
            const std::string& blockSignature) override;
  std::string BlockWriteText(const char* snack, long long pos, unsigned int size) const override;
  void OnRecive(unsigned int id, int event) override;
  void NotifyReadComplete(unsigned int callId, const unsigned char* data, unsigned int size) override;
  void NotifyWriteComplete(unsigned int callId) override;
  void NotifyErrorMsg(unsigned int callId, int error) override;
  // Answered as an open, so that the file manager lets go of the file.
  void NotifyOpenFailed(unsigned int callId, int error) override;
  void NodeRequest() override;
  bool IsDataSocketEmpty() override;
  void NotifyOpenComplete(unsigned int callId) override;
  void DestroyDataSocketHandler() override;
  bool WithServedRequest(CDataSocket& socket, const std::function<void(REQUEST_BLOCK&)>& fn) override;

  void OnAccept(std::shared_ptr<CAsyncTcpSocket> peer) override;

  // The peers of a node reply, kept until the reply's event is handled.
  void AddNodes(const std::vector<ST_DRD_NODE_INFO>& nodes);
  void UFCConnect();
  void ReverseRequest(unsigned int address, unsigned short port);
  void SetBlackNodeInfo(unsigned int address, int error, unsigned long long storageFileNo);

 private:
  std::shared_ptr<CPlxDataSocket> NewSocket(unsigned int mode);
  // Attaches the socket first, so that a connect failing at once finds it in the handler.
  void Connect(const std::shared_ptr<CPlxDataSocket>& socket, const std::string& address,
               unsigned short port);
  bool ArmAcceptor();
  void Respond(unsigned int callId, int ret, const unsigned char* data, unsigned long long size, int kind);
  // Closes the next data socket, or, when none is left, lets the file manager drop this manager
  // and answer the close (once).
  void ContinueTeardown();
  void ServeAgain();
  // The close proper, once no write answered behind its back is left.
  int CloseWritten(unsigned int callId, int upOkFlag);
  // Runs the close that waits for the writes still unconfirmed, once there are none.
  void FinishPendingClose();
  // A read or write of another file, before its start or of more than a block is answered -902.
  bool RefuseArguments(unsigned int callId, unsigned long long userFileNo, long long pos, unsigned int size);

  void UFRRespOpen(unsigned int key);
  // A write came back on the socket at a pace of `took` a block: a file written whose first
  // connection writes that quickly gets its further ones.
  void AddWriteConnections(unsigned int socketId, std::chrono::steady_clock::duration took);
  // The open failed: its call is answered, or, for a reopen that answers nobody, the waiting
  // request that needed it.
  void FailOpen(unsigned int callId, int error);
  void UFRRespClose(unsigned int key);
  void NodeResponse(unsigned int key);
  void CloseDataSocket(unsigned int socketId);

  const PeerListenPlace m_listenPlace;
  std::unique_ptr<CDataSockHandler> m_handler;
  const std::shared_ptr<CReverseIdList> m_reverseList = std::make_shared<CReverseIdList>();
  std::atomic<unsigned short> m_listenPort{0};
  TList<ST_DRD_CMD_E2D_BLACKNODE_INFO> m_blackList;
  std::mutex m_nodeMutex;
  std::multiset<ST_DRD_NODE_INFO, DRD_LessFunctionClass> m_nodes;
  std::atomic<bool> m_tearingDown{false};  // the file manager asked for the teardown after the close
  std::atomic<bool> m_closeAnswered{false};
  std::atomic<bool> m_furtherConnectionsOpened{false};  // since the last open at the file-open server
  struct PendingClose {
    unsigned int callId = 0;
    int upOkFlag = 0;
  };
  std::mutex m_closeMutex;
  std::optional<PendingClose> m_pendingClose;  // guarded by m_closeMutex
};
