// The scheduler between one open file's read and write calls and the file's data sockets. A read
// is cut into one request per 64 KiB block it touches, a write travels whole. Waiting requests
// sit in the block list; a read is answered from the block cache when the cache holds its block,
// any other request is handed to a free data socket. A request on the wire is watched with a
// 5-second time-out, a failed one goes back to the front of the list until its fifth failure,
// and every completion and failure is reported to the file's data manager, which answers the
// call.
//
// A file open for reading and read in sequence from the storage server has its next blocks asked
// for ahead of the caller (see CReadAheadWindow), once nothing else waits: a read of a block on
// the wire waits for it and is then served from memory. Whatever could make those blocks stale
// drops them: a write, the file leaving read mode, a socket closing.
//
// Threads: entered from the command server's thread (queueing and serving), the I/O thread
// (socket events), the file-open client's thread (new sockets) and its own timer thread. The
// handler lock serialises everything that touches the block list, the request map or the link
// map. The socket bookkeeping (AttachSocket, GetDataSocket, GetDataSocketCnt,
// IsConnectedtoSameIP, DestroyHandler) does not take it, since the parent calls it from inside
// the handler's own calls; the socket manager guards its own list. The parent's notifications
// run with the handler lock held and must not call back into the handler's locking operations.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "CDataSockHandlerBase.h"
#include "CDataSockManager.h"
#include "CReadAheadWindow.h"
#include "CSyncTimer.h"
#include "CWriteBehindWindow.h"
#include "RequestBlock.h"
#include "TMap.h"

class CFileDataManager;

// The pieces of one read that touches more than one block.
struct BLOCK_LINK_INFO {
  unsigned int linkId = 0;
  unsigned int completed = 0;  // pieces delivered
  int total = 0;               // pieces in all
  unsigned int delivered = 0;  // bytes the delivered pieces copied into the caller's buffer
  // Where the file's end cut a piece short: no byte of the read may lie beyond it.
  unsigned int end = std::numeric_limits<unsigned int>::max();
};

class CDataSockHandler : public CDataSockHandlerBase, public CSyncTimerHandler {
 public:
  static constexpr unsigned int kTimerId = 1000;
  static constexpr unsigned int kTimerPeriodMs = 500;
  static constexpr int kRequestTimeoutSeconds = 5;
  static constexpr unsigned int kMaxRetries = 5;
  static constexpr std::size_t kBlockBufferSize = 66100;

  // For tests: the time-out of requests sent from now on, in every handler.
  static void SetRequestTimeout(std::chrono::seconds timeout);
  // How long a request sent now may stay unanswered.
  static std::chrono::seconds RequestTimeout() {
    return std::chrono::seconds(s_requestTimeoutSeconds.load());
  }

  explicit CDataSockHandler(CFileDataManager* parent);
  ~CDataSockHandler() override;
  // A handler for the parent, as the node transfer's data manager makes one.
  static std::unique_ptr<CDataSockHandlerBase> Make(CFileDataManager& parent);
  CDataSockHandler(const CDataSockHandler&) = delete;
  CDataSockHandler& operator=(const CDataSockHandler&) = delete;

  // Queues one request per block the read touches.
  void PushReadBlockList(unsigned int callId, int clientType, long long offset, unsigned int size,
                         unsigned char* buffer, const char* snack, const char* auth) override;
  // Queues the write as one request; blockSignature as CFileDataManager::Write takes it. In a
  // file open for writing the write keeps a copy of its bytes and is answered at once while the
  // write-behind window has room (see CWriteBehindWindow); after a write of the file failed, it
  // is refused with that error.
  void PushWriteBlockList(unsigned int callId, int clientType, long long offset, unsigned int size,
                          unsigned char* data, const char* snack, const char* auth, const char* juice,
                          const std::string& blockSignature = {});

  // Writes answered and not yet confirmed or failed; the file's close waits for none to be left.
  unsigned int UnconfirmedWrites();
  // The error of a write of the file that failed after it was answered, when the close is to
  // report it: always when the close completes the upload, otherwise only when no caller was
  // told of it yet. 0 for none.
  int TakeWriteFailure(bool upOkFlag);

  // Serves the waiting requests on the file's storage-server sockets, then reads the next block
  // ahead when a file open for reading has nothing more to do; writeMode is the file's.
  void ProcessDataBlock(bool writeMode);
  // Serves waiting reads on any ready socket (the node transfer's read-only variant).
  void ProcessDataBlock() override;

  // Socket events, by socket id.
  void ReadResponse(unsigned int socketId) override;
  // The time a write of a whole block would have taken at the pace of this one (its time from
  // dispatch to reply, scaled by its size); nothing when it failed or the socket served none.
  std::optional<std::chrono::steady_clock::duration> WriteResponse(unsigned int socketId);
  void OpenResponse(unsigned int socketId);
  void CloseEventSocket(unsigned int socketId) override;

  // Drops the front request when it belongs to the call.
  void PopfrontBlockList(unsigned int callId) override;
  // Answers the front request's call with the error and drops it; false when the list is empty.
  bool FailFrontRequest(int error);
  // Answers every waiting request's call with the error: the open they wait for failed.
  void FailWaitingRequests(int error);

  void AttachSocket(const std::shared_ptr<CDataSocket>& socket) override;
  std::shared_ptr<CDataSocket> GetDataSocket(unsigned int socketId);
  unsigned int GetDataSocketCnt() override;
  bool IsConnectedtoSameIP(unsigned int address);
  // stop: every socket is stopped at once, without events. Otherwise one socket is closed and
  // its close event follows; false when no close event is to come.
  bool DestroyHandler(bool stop) override;

  // The blocks beyond its first that a read of size bytes at offset touches.
  static int addBlockCount(long long offset, unsigned int size);

  void OnTimer(unsigned int id) override;

  // Runs fn on the socket's request under the handler lock, so that no other thread drops it
  // meanwhile; false when the socket serves none. fn must not call back into the handler.
  bool WithServedRequest(CDataSocket& socket, const std::function<void(REQUEST_BLOCK&)>& fn);

  // Requests waiting in the block list (for tests).
  std::size_t GetWaitingCount();

 private:
  using Request = std::unique_ptr<REQUEST_BLOCK>;

  static int RequestTimeoutSeconds() { return s_requestTimeoutSeconds; }
  static std::atomic<int> s_requestTimeoutSeconds;

  static Request NewRequest(unsigned int messageType, unsigned int callId, int clientType, long long offset,
                            unsigned int size, unsigned char* buffer, const char* snack, const char* auth);
  // Serves a read piece from the block cache; true when it was served.
  bool ReadResource(REQUEST_BLOCK* request);
  // Serves the front read piece from a block read ahead and drops it from the list, reading the
  // next blocks ahead first when nothing else waits; true when it was served.
  bool ServeReadAhead(bool writeMode);
  // A caller's read piece was served with `copied` bytes: the blocks after it are the ones to
  // read ahead, when the file goes on.
  void NoteServed(const REQUEST_BLOCK& piece, unsigned int copied);
  // Asks the storage server for the blocks after the last piece served that are not held,
  // cached or asked for already, when a storage socket is free.
  void ReadAhead();
  // A reply of the socket's read-ahead came back: its block is held when the read succeeded.
  void ReadAheadResponse(const std::shared_ptr<CDataSocket>& socket);
  // A read piece put `copied` bytes into the caller's buffer: answers the read once all its
  // pieces are in.
  void CompleteReadPiece(const REQUEST_BLOCK& request, unsigned int copied);
  void NoteWritten(const REQUEST_BLOCK& request);
  void FailWritesBehind(int error);
  // Puts the socket's request back at the front of the list, or answers its call with the error
  // after its fifth failure.
  void RedemandPush2BlockList(const std::shared_ptr<CDataSocket>& socket);
  // Answers the call with the error; for a read, its other pieces are dropped too.
  void FailRequest(Request request, int error);
  void DropLinkedPieces(unsigned int linkId);
  void FailWaitingRequestsLocked(int error);
  // Serves the waiting requests in order, as far as the file's sockets allow.
  void ServeWaiting(bool writeMode);
  // Hands the front request to the socket.
  void Dispatch(const std::shared_ptr<CDataSocket>& socket);
  void Send(const std::shared_ptr<CDataSocket>& socket, Request request);
  void InvalidWriteBlock(unsigned long long storageFileNo, long long offset, unsigned int size);
  Request PopFront();
  // The socket whose request succeeded; null when the socket or its request is missing, or when
  // the request failed and was put back for a retry.
  std::shared_ptr<CDataSocket> SucceededSocket(unsigned int socketId, const char* caller);
  // The socket is free again and its request done.
  void Release(const std::shared_ptr<CDataSocket>& socket);

  CFileDataManager* const m_parent;
  TMap<unsigned int, BLOCK_LINK_INFO> m_linkMap;
  TMap<unsigned int, REQUEST_BLOCK> m_requestMap;  // by the id of the socket serving it
  CSyncTimer m_timer;
  std::unique_ptr<CDataSockManager> m_socketManager = std::make_unique<CDataSockManager>();
  std::mutex m_lock;
  std::deque<Request> m_blockList;
  std::vector<unsigned char> m_blockBuffer = std::vector<unsigned char>(kBlockBufferSize);
  CReadAheadWindow m_readAhead;
  CWriteBehindWindow m_writesBehind;
};
