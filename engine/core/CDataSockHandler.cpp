#include "CDataSockHandler.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "CFileDataManager.h"
#include "CResourceManager.h"
#include "CStatMonitor.h"
#include "CSysLog.h"
#include "CUtility.h"
#include "DrdPacket.h"
#include "EngineResult.h"

namespace {

constexpr int kDebug = CSysLog::LOG_DEBUG;

// The storage server refused the block open or could not be reached, or the connection ended
// for any other reason before the file was open there.
bool IsOpenFailure(CDataSocket& socket) {
  const int error = socket.GetError();
  return !socket.InitComplete() || EngineResult::IsTokenRefusal(error) || error == EngineResult::kLinkDown ||
         error == EngineResult::kFileNotAtPeer;
}

// The bytes a delivered read piece copied: its copy length, or less when the data socket lowered
// the request's size at the end of the file.
unsigned int CopiedBytes(const REQUEST_BLOCK& request) {
  if (request.size <= request.bufferOffset) return 0;
  return static_cast<unsigned int>(
      std::min<unsigned long long>(request.copyLength, request.size - request.bufferOffset));
}

std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

std::atomic<int> CDataSockHandler::s_requestTimeoutSeconds{kRequestTimeoutSeconds};

void CDataSockHandler::SetRequestTimeout(std::chrono::seconds timeout) {
  s_requestTimeoutSeconds = static_cast<int>(timeout.count());
}

CDataSockHandler::CDataSockHandler(CFileDataManager* parent) : m_parent(parent) {
  m_timer.start(kTimerId, kTimerPeriodMs, this);
}

// The timer goes first, so that no time-out check runs while the requests are freed; a request
// still on the wire is taken from its socket, whose late reply then finds none.
CDataSockHandler::~CDataSockHandler() {
  m_timer.stop();
  m_timer.join();
  std::lock_guard lock(m_lock);
  m_requestMap.ForEach([this](unsigned int socketId, REQUEST_BLOCK&) {
    if (const std::shared_ptr<CDataSocket> socket = m_socketManager->GetDataSocket(socketId))
      socket->m_pReqBlock = nullptr;
  });
  m_socketManager->CloseAllSocket(true);
  m_blockList.clear();
  m_requestMap.Clear();
  m_linkMap.Clear();
  m_socketManager.reset();
  CSysLog::Instance()->SysLog(kDebug, "%s..", "~CDataSockHandler");
}

std::unique_ptr<CDataSockHandlerBase> CDataSockHandler::Make(CFileDataManager& parent) {
  return std::make_unique<CDataSockHandler>(&parent);
}

int CDataSockHandler::addBlockCount(long long offset, unsigned int size) {
  const long long last = offset + std::max(size, 1u) - 1;
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. FileOffset=%lld, ReadFileSize=%d", __func__, __LINE__, offset,
                              size);
  return static_cast<int>(last / kBlockSize - offset / kBlockSize);
}

CDataSockHandler::Request CDataSockHandler::NewRequest(unsigned int messageType, unsigned int callId,
                                                       int clientType, long long offset, unsigned int size,
                                                       unsigned char* buffer, const char* snack,
                                                       const char* auth) {
  auto request = std::make_unique<REQUEST_BLOCK>();
  request->messageType = messageType;
  request->callId = callId;
  request->clientType = clientType;
  request->offset = offset;
  request->size = size;
  request->buffer = buffer;
  request->snack = Text(snack);
  request->auth = Text(auth);
  return request;
}

void CDataSockHandler::PushReadBlockList(unsigned int callId, int clientType, long long offset,
                                         unsigned int size, unsigned char* buffer, const char* snack,
                                         const char* auth) {
  std::lock_guard lock(m_lock);
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CallbackID=%d, ClientType=%d, FileOffset=%lld, ReadSize=%d",
                              __func__, __LINE__, callId, clientType, offset, size);
  const int extraBlocks = addBlockCount(offset, size);
  const unsigned int linkId = static_cast<unsigned int>(CUtility::GetCallbackID());
  if (extraBlocks != 0) {
    auto link = std::make_unique<BLOCK_LINK_INFO>();
    link->linkId = linkId;
    link->total = extraBlocks + 1;
    m_linkMap.Insert(linkId, std::move(link));
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CallbackID=%d, TotalBlockCount=%d", __func__, __LINE__,
                                linkId, extraBlocks + 1);
  }
  unsigned long long bufferOffset = 0;
  for (int piece = 0; piece <= extraBlocks; ++piece) {
    Request request =
        NewRequest(REQUEST_BLOCK::kMessageRead, callId, clientType, offset, size, buffer, snack, auth);
    request->linkId = linkId;
    request->extraBlocks = extraBlocks;
    request->pieceIndex = static_cast<unsigned long long>(piece);
    request->blockNumber = static_cast<unsigned long long>(offset / kBlockSize) + request->pieceIndex;
    request->bufferOffset = bufferOffset;
    request->copyLength = static_cast<unsigned int>(
        std::min<unsigned long long>(size - bufferOffset, kBlockSize - request->StartInBlock()));
    bufferOffset += request->copyLength;
    m_blockList.push_back(std::move(request));
  }
}

void CDataSockHandler::PushWriteBlockList(unsigned int callId, int clientType, long long offset,
                                          unsigned int size, unsigned char* data, const char* snack,
                                          const char* auth, const char* juice,
                                          const std::string& blockSignature) {
  std::lock_guard lock(m_lock);
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CallbackID=%d, ClientType=%d, FileOffset=%lld, WriteSize=%d",
                              __func__, __LINE__, callId, clientType, offset, size);
  Request request =
      NewRequest(REQUEST_BLOCK::kMessageWrite, callId, clientType, offset, size, data, snack, auth);
  request->copyLength = size;
  request->juice = Text(juice);
  request->blockSignature = blockSignature;
  if (!m_parent->GetFileInfo()->writeMode) {
    m_blockList.push_back(std::move(request));
    return;
  }
  // A file open for writing answers the write behind its back, unless an earlier one failed.
  if (const int error = m_writesBehind.Error()) {
    m_writesBehind.MarkReported();
    m_parent->NotifyErrorMsg(callId, error);
    return;
  }
  request->behind = true;
  request->callId = 0;
  request->data.assign(data, data + size);
  request->buffer = request->data.data();
  NoteWritten(*request);
  m_blockList.push_back(std::move(request));
  if (m_writesBehind.Accept(callId)) m_parent->NotifyWriteComplete(callId);
}

unsigned int CDataSockHandler::UnconfirmedWrites() {
  std::lock_guard lock(m_lock);
  return m_writesBehind.Unconfirmed();
}

int CDataSockHandler::TakeWriteFailure(bool upOkFlag) {
  std::lock_guard lock(m_lock);
  const int error = m_writesBehind.Error();
  if (error == 0 || (!upOkFlag && m_writesBehind.Reported())) return 0;
  m_writesBehind.MarkReported();
  return error;
}

// A write extends the file's length; a later write of an earlier part never shortens it.
void CDataSockHandler::NoteWritten(const REQUEST_BLOCK& request) {
  CFileInfo& info = *m_parent->GetFileInfo();
  const unsigned long long end = static_cast<unsigned long long>(request.offset) + request.size;
  if (end > info.lastWriteOffset) info.lastWriteOffset = end;
  if (request.clientType == 1 && end > info.GetFileSize()) info.SetFileSize(end);
}

CDataSockHandler::Request CDataSockHandler::PopFront() {
  if (m_blockList.empty()) return nullptr;
  Request request = std::move(m_blockList.front());
  m_blockList.pop_front();
  return request;
}

void CDataSockHandler::Dispatch(const std::shared_ptr<CDataSocket>& socket) { Send(socket, PopFront()); }

void CDataSockHandler::Send(const std::shared_ptr<CDataSocket>& socket, Request request) {
  REQUEST_BLOCK* sent = request.get();
  socket->m_bUsed = true;
  m_requestMap.Insert(socket->GetSocketID(), std::move(request));
  // A request that could not be sent stays on the wire until its time-out closes the socket.
  if (sent->messageType == REQUEST_BLOCK::kMessageRead)
    socket->ReadBlock(sent);
  else
    socket->WriteBlock(sent);
}

void CDataSockHandler::ProcessDataBlock(bool writeMode) {
  std::lock_guard lock(m_lock);
  if (writeMode) {
    m_readAhead.Drop();
    m_readAhead.ForgetEnd();
  }
  ServeWaiting(writeMode);
  if (!writeMode) ReadAhead();
}

void CDataSockHandler::ServeWaiting(bool writeMode) {
  const std::size_t passes = m_blockList.size();
  for (std::size_t pass = 0; pass < passes && !m_blockList.empty(); ++pass) {
    REQUEST_BLOCK& front = *m_blockList.front();
    front.timeout = RequestTimeoutSeconds();
    front.requestTime = std::chrono::steady_clock::now();

    if (front.messageType == REQUEST_BLOCK::kMessageRead) {
      if (ServeReadAhead(writeMode)) continue;
      if (ReadResource(&front)) {
        PopFront();
        continue;
      }
      // The block is on its way already: the read waits for it, and so does everything behind it.
      if (m_readAhead.IsOnTheWire(front.blockNumber)) return;
      unsigned int holders = 0;
      const std::shared_ptr<CDataSocket> socket =
          m_socketManager->GetDataSocket(front.blockNumber * kBlockSize, holders);
      if (socket) {
        if (socket->GetMode() != CDataSocket::kModeStorage) {
          CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Invalid Data Socket..", __func__, __LINE__);
          FailRequest(PopFront(), EngineResult::kInvalidSocket);
          return;
        }
        Dispatch(socket);
        continue;
      }
      if (!writeMode) {
        if (holders == 0) m_parent->NodeRequest();
        m_blockList.push_back(PopFront());
        continue;
      }
      if (m_socketManager->GetSocketCnt() > 0) return;
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Invalid Data Socket.. bFileMode=%d", __func__, __LINE__,
                                  writeMode ? 1 : 0);
      FailRequest(PopFront(), EngineResult::kInvalidSocket);
      continue;
    }

    if (front.messageType == REQUEST_BLOCK::kMessageWrite) {
      const std::shared_ptr<CDataSocket> socket = m_socketManager->GetDataSocket();
      if (!socket) {
        // Without any connection the file is opened again; that open answers nobody, and
        // serving resumes once its socket is ready. Only a refused open fails the write.
        if (m_socketManager->GetSocketCnt() == 0) {
          const int opened = m_parent->FileOpen(0, true);
          if (opened < 0) FailRequest(PopFront(), opened);
        }
        return;
      }
      if (socket->GetMode() != CDataSocket::kModeStorage) {
        CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Invalid Data Socket..", __func__, __LINE__);
        FailRequest(PopFront(), EngineResult::kInvalidSocket);
        return;
      }
      InvalidWriteBlock(m_parent->GetFileInfo()->storageFileNo, front.offset, front.size);
      if (writeMode) {
        Dispatch(socket);
        continue;
      }
      // A write of a file open for reading waits only for a request still on the wire.
      if (m_requestMap.GetSize() == 0) FailRequest(PopFront(), EngineResult::kNotWriteMode);
      return;
    }
  }
}

void CDataSockHandler::ProcessDataBlock() {
  std::lock_guard lock(m_lock);
  const std::size_t passes = m_blockList.size();
  for (std::size_t pass = 0; pass < passes && !m_blockList.empty(); ++pass) {
    REQUEST_BLOCK& front = *m_blockList.front();
    if (ReadResource(&front)) {
      PopFront();
      continue;
    }
    const std::shared_ptr<CDataSocket> socket = m_socketManager->GetDataSocket();
    if (!socket) {
      if (m_socketManager->GetSocketCnt() == 0) m_parent->NodeRequest();
      return;
    }
    front.timeout = RequestTimeoutSeconds();
    front.requestTime = std::chrono::steady_clock::now();
    Dispatch(socket);
  }
}

void CDataSockHandler::InvalidWriteBlock(unsigned long long storageFileNo, long long offset,
                                         unsigned int size) {
  m_readAhead.Drop();
  const unsigned int block = static_cast<unsigned int>(offset / kBlockSize);
  m_parent->InvalidResource(storageFileNo, block);
  if (offset % kBlockSize + size > kBlockSize) m_parent->InvalidResource(storageFileNo, block + 1);
}

// Each piece copies no more than the cached block holds; a last piece short of its length lowers
// the read's size, as a data socket does at the end of the file.
bool CDataSockHandler::ReadResource(REQUEST_BLOCK* request) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ", __func__, __LINE__);
  if (request->messageType != REQUEST_BLOCK::kMessageRead) return false;
  const unsigned long long storageFileNo = m_parent->GetFileInfo()->storageFileNo;
  const unsigned int block = static_cast<unsigned int>(request->blockNumber);
  CResourceManager* resources = CResourceManager::GetInstance();
  if (storageFileNo == 0 || !resources->HasBlock(storageFileNo, block)) return false;
  const unsigned int loaded =
      resources->Load(storageFileNo, block, kBlockSize, reinterpret_cast<char*>(m_blockBuffer.data()));
  if (loaded == 0) return false;

  const unsigned int copied = request->CopyFromBlock(m_blockBuffer.data(), loaded);
  CSysLog::Instance()->SysLog(kDebug,
                              "%s(%d).. Resource manager has a block.. FscFileNo=%llu, Request Offset=%lld, "
                              "ReadSize=%d, Request NeedSize=%d, Read ResourceSize=%d",
                              __func__, __LINE__, storageFileNo, request->offset, copied, request->copyLength,
                              loaded);
  CStatMonitor::Instance()->CacheReadDataSize(copied);
  CompleteReadPiece(*request, copied);
  std::fill(m_blockBuffer.begin(), m_blockBuffer.end(), 0);
  NoteServed(*request, copied);
  return true;
}

// The next blocks go out before this one's answer, so that the storage server is already at
// work on them while the caller takes this one.
bool CDataSockHandler::ServeReadAhead(bool writeMode) {
  unsigned int copied = 0;
  if (!m_readAhead.Serve(*m_blockList.front(), copied)) return false;
  const Request request = PopFront();
  CStatMonitor::Instance()->NetReadDataSize(copied);
  NoteServed(*request, copied);
  if (!writeMode) ReadAhead();
  CompleteReadPiece(*request, copied);
  return true;
}

// The file goes on after the piece's block as far as the size it was opened with tells, and no
// block past that size is read ahead. A file opened for reading without one goes on while its
// blocks come whole, so a read-ahead of several blocks may reach past its end; those replies
// bring nothing. A piece cut short ends the file in its block, or before it when the piece found
// no byte from the block's start.
void CDataSockHandler::NoteServed(const REQUEST_BLOCK& piece, unsigned int copied) {
  const unsigned long long size = m_parent->GetFileInfo()->GetFileSize();
  if (size != 0) m_readAhead.NoteEnd((size + kBlockSize - 1) / kBlockSize);
  const bool cut = copied < piece.copyLength;
  if (cut)
    m_readAhead.NoteEnd(piece.StartInBlock() == 0 && copied == 0 ? piece.blockNumber : piece.blockNumber + 1);
  const bool goesOn =
      size != 0 ? (piece.blockNumber + 1) * kBlockSize < size : piece.StartInBlock() + copied == kBlockSize;
  m_readAhead.NoteServed(piece, goesOn && !cut);
}

// Only blocks bound for the block cache are read ahead: a block of a download counts as kept in
// the caller's local file as soon as it is read, and one read ahead may never get there. The
// read-ahead stops before the first block the cache holds already.
void CDataSockHandler::ReadAhead() {
  Request request = m_readAhead.TakeNext();
  if (!request || !m_blockList.empty() || request->clientType != CResourceManager::kTypeCacheFile) return;
  const unsigned long long storageFileNo = m_parent->GetFileInfo()->storageFileNo;
  const auto cached = [storageFileNo](unsigned long long block) {
    return storageFileNo != 0 &&
           CResourceManager::GetInstance()->HasBlock(storageFileNo, static_cast<unsigned int>(block));
  };
  unsigned int uncached = 0;
  while (uncached < request->aheadBlocks && !cached(request->blockNumber + uncached)) ++uncached;
  if (uncached == 0) return;
  request->aheadBlocks = uncached;
  const std::shared_ptr<CDataSocket> socket = m_socketManager->GetDataSocket();
  if (!socket || socket->GetMode() != CDataSocket::kModeStorage) return;
  m_readAhead.Sent(*request);
  request->timeout = RequestTimeoutSeconds();
  request->requestTime = std::chrono::steady_clock::now();
  Send(socket, std::move(request));
}

// The socket stays with the read-ahead until its last reply; each reply restarts the wait for
// the next.
void CDataSockHandler::ReadAheadResponse(const std::shared_ptr<CDataSocket>& socket) {
  REQUEST_BLOCK& request = *socket->m_pReqBlock;
  if (m_readAhead.Arrived(request, CopiedBytes(request))) {
    request.requestTime = std::chrono::steady_clock::now();
    return;
  }
  Release(socket);
}

// A read touching several blocks is answered once, after its last piece, with the bytes all its
// pieces copied. A piece cut short by the end of the file ends the read's bytes there, so no
// later piece may have found any; one that did means a block that does not fit the file, and the
// read fails rather than hand over a hole. A link record that is gone belongs to a read already
// answered with an error.
void CDataSockHandler::CompleteReadPiece(const REQUEST_BLOCK& request, unsigned int copied) {
  if (request.extraBlocks == 0) {
    m_parent->NotifyReadComplete(request.callId, request.buffer, copied);
    return;
  }
  BLOCK_LINK_INFO* link = nullptr;
  if (m_linkMap.Select(request.linkId, link) != 0) return;
  ++link->completed;
  link->delivered += copied;
  if (copied < request.copyLength)
    link->end = std::min(link->end, static_cast<unsigned int>(request.bufferOffset) + copied);
  if (link->completed < static_cast<unsigned int>(link->total)) return;
  const unsigned int delivered = link->delivered;
  const bool whole = delivered <= link->end;
  m_linkMap.Delete(request.linkId);
  if (whole)
    m_parent->NotifyReadComplete(request.callId, request.buffer, delivered);
  else
    m_parent->NotifyErrorMsg(request.callId, EngineResult::kProtocol);
}

std::shared_ptr<CDataSocket> CDataSockHandler::SucceededSocket(unsigned int socketId, const char* caller) {
  std::shared_ptr<CDataSocket> socket = m_socketManager->GetDataSocket(socketId);
  if (!socket || !socket->m_pReqBlock) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. DataSocket Pointer or RequestBlock Pointer is NULL..",
                                caller, __LINE__);
    return nullptr;
  }
  if (socket->GetError() == 0) return socket;
  RedemandPush2BlockList(socket);
  return nullptr;
}

void CDataSockHandler::Release(const std::shared_ptr<CDataSocket>& socket) {
  socket->m_bUsed = false;
  socket->m_pReqBlock = nullptr;
  m_requestMap.Delete(socket->GetSocketID());
}

bool CDataSockHandler::WithServedRequest(CDataSocket& socket, const std::function<void(REQUEST_BLOCK&)>& fn) {
  std::lock_guard lock(m_lock);
  REQUEST_BLOCK* request = socket.m_pReqBlock;
  if (!request) return false;
  fn(*request);
  return true;
}

void CDataSockHandler::ReadResponse(unsigned int socketId) {
  std::lock_guard lock(m_lock);
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Socket ID:%d", __func__, __LINE__, socketId);
  const std::shared_ptr<CDataSocket> socket = SucceededSocket(socketId, __func__);
  if (!socket) return;
  const REQUEST_BLOCK& request = *socket->m_pReqBlock;
  if (request.readAhead) {
    ReadAheadResponse(socket);
    return;
  }
  const unsigned int copied = CopiedBytes(request);
  CStatMonitor* stats = CStatMonitor::Instance();
  switch (socket->GetMode()) {
    case CDataSocket::kModePeer:
    case CDataSocket::kModeAccepted:
      stats->PeerReadDataSize(copied);
      break;
    case CDataSocket::kModeStorage:
      stats->NetReadDataSize(copied);
      break;
    case CDataSocket::kModeCdsNode:
      stats->CdsReadDataSize(copied);
      break;
    default:
      break;
  }
  CompleteReadPiece(request, copied);
  if (socket->GetMode() == CDataSocket::kModeStorage) NoteServed(request, copied);
  Release(socket);
}

std::optional<std::chrono::steady_clock::duration> CDataSockHandler::WriteResponse(unsigned int socketId) {
  std::lock_guard lock(m_lock);
  const std::shared_ptr<CDataSocket> socket = SucceededSocket(socketId, __func__);
  if (!socket) return std::nullopt;
  const REQUEST_BLOCK& request = *socket->m_pReqBlock;
  // A short write (the file's last) says little of the link: its time is mostly the round trip.
  const std::chrono::steady_clock::duration took =
      (std::chrono::steady_clock::now() - request.requestTime) * kBlockSize / std::max(request.size, 1u);
  if (request.behind) {
    Release(socket);
    if (const unsigned int callId = m_writesBehind.Confirmed()) m_parent->NotifyWriteComplete(callId);
    return took;
  }
  NoteWritten(request);
  m_parent->NotifyWriteComplete(request.callId);
  Release(socket);
  return took;
}

void CDataSockHandler::OpenResponse(unsigned int socketId) {
  const std::shared_ptr<CDataSocket> socket = m_socketManager->GetDataSocket(socketId);
  if (!socket) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. DataSocket Pointer is NULL..", __func__, __LINE__);
    return;
  }
  m_parent->NotifyOpenComplete(socket->GetOpenCallID());
  // The open is answered once: when this connection ends later, it is no failed open.
  socket->SetOpenCallID(0);
}

// The request leaves the socket that held it, so that a late reply on that socket finds none. A
// read-ahead is dropped: it answers nobody.
void CDataSockHandler::RedemandPush2BlockList(const std::shared_ptr<CDataSocket>& socket) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ", __func__, __LINE__);
  Request request = m_requestMap.Take(socket->GetSocketID());
  socket->m_pReqBlock = nullptr;
  if (!request) return;
  if (request->readAhead) {
    m_readAhead.EndWire();
    // The replies still due would be taken for those of the socket's next request: a socket
    // whose read-ahead failed before its last block is closed, and stays busy until it is gone.
    if (request->aheadBlocks > 1)
      m_socketManager->CloseSocket(socket, EngineResult::kNoReply);
    else
      socket->m_bUsed = false;
    return;
  }
  int error = socket->GetError();
  if (error != EngineResult::kBlockNotAtPeer) {
    socket->m_bUsed = false;
    ++request->retryCount;
  }
  if (request->retryCount >= kMaxRetries) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. read or write retry count over.. MessageType=%d", __func__,
                                __LINE__, request->messageType);
    // A connection that ended without an error code still failed the request.
    FailRequest(std::move(request), error != 0 ? error : EngineResult::kLinkDown);
    return;
  }
  CSysLog::Instance()->SysLog(
      kDebug, "%s(%d)..Push Front RequestBlock SocketID :%d, Request Offset=%llu, ErrorCode=%d", __func__,
      __LINE__, socket->GetSocketID(), static_cast<unsigned long long>(request->offset), error);
  m_blockList.push_front(std::move(request));
}

void CDataSockHandler::FailRequest(Request request, int error) {
  if (!request) return;
  if (request->behind) {
    FailWritesBehind(error);
    return;
  }
  if (request->messageType == REQUEST_BLOCK::kMessageRead && request->extraBlocks != 0)
    DropLinkedPieces(request->linkId);
  m_parent->NotifyErrorMsg(request->callId, error);
}

// A write answered already failed: its error sticks, and the writes still waiting are dropped,
// since the file cannot be whole any more.
void CDataSockHandler::FailWritesBehind(int error) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ErrorCode=%d", __func__, __LINE__, error);
  std::vector<unsigned int> calls = m_writesBehind.Failed(error);
  std::erase_if(m_blockList, [this, &calls, error](const Request& waiting) {
    if (!waiting->behind) return false;
    const std::vector<unsigned int> more = m_writesBehind.Failed(error);
    calls.insert(calls.end(), more.begin(), more.end());
    return true;
  });
  for (const unsigned int callId : calls) m_parent->NotifyErrorMsg(callId, m_writesBehind.Error());
}

// The other pieces of a read answered with an error: the waiting ones are dropped, one on the
// wire leaves its socket, which is closed so that its late reply cannot reach the caller's buffer.
void CDataSockHandler::DropLinkedPieces(unsigned int linkId) {
  m_linkMap.Delete(linkId);
  std::erase_if(m_blockList, [linkId](const Request& request) {
    return request->messageType == REQUEST_BLOCK::kMessageRead && request->linkId == linkId;
  });
  std::vector<unsigned int> sockets;
  m_requestMap.ForEach([&](unsigned int socketId, REQUEST_BLOCK& request) {
    if (request.messageType == REQUEST_BLOCK::kMessageRead && !request.readAhead && request.linkId == linkId)
      sockets.push_back(socketId);
  });
  for (unsigned int socketId : sockets) {
    m_requestMap.Delete(socketId);
    if (const std::shared_ptr<CDataSocket> socket = m_socketManager->GetDataSocket(socketId)) {
      socket->m_pReqBlock = nullptr;
      m_socketManager->CloseSocket(socket, EngineResult::kNoReply);
    }
  }
}

bool CDataSockHandler::FailFrontRequest(int error) {
  std::lock_guard lock(m_lock);
  Request request = PopFront();
  if (!request) return false;
  FailRequest(std::move(request), error);
  return true;
}

void CDataSockHandler::FailWaitingRequests(int error) {
  std::lock_guard lock(m_lock);
  FailWaitingRequestsLocked(error);
}

void CDataSockHandler::FailWaitingRequestsLocked(int error) {
  while (Request request = PopFront()) FailRequest(std::move(request), error);
}

void CDataSockHandler::CloseEventSocket(unsigned int socketId) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d", __func__, __LINE__, socketId);
  std::lock_guard lock(m_lock);
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. lock Into.. SocketID2:%d", __func__, __LINE__, socketId);
  const std::shared_ptr<CDataSocket> socket = m_socketManager->GetDataSocket(socketId);
  if (!socket) return;
  m_readAhead.Drop();
  if (socket->m_pReqBlock && socket->m_bUsed) {
    RedemandPush2BlockList(socket);
  } else if (!socket->m_pReqBlock && socket->GetMode() == CDataSocket::kModeStorage &&
             IsOpenFailure(*socket) && !(socket->IsFurther() && !socket->InitComplete())) {
    // The storage server refused the file or could not be reached, and the calls learn why,
    // whatever the code: after the file's own open, every waiting call and the open (the file is
    // let go, so nothing would serve them); after an internal reopen, the call that needed it.
    const int error = socket->GetError() != 0 ? socket->GetError() : EngineResult::kLinkDown;
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Socket Init Error Notify.. SocketID:%d, ErrorCode=%d",
                                __func__, __LINE__, socketId, error);
    if (socket->GetOpenCallID() != 0) {
      FailWaitingRequestsLocked(error);
      m_parent->NotifyOpenFailed(socket->GetOpenCallID(), error);
    } else if (Request front = PopFront()) {
      FailRequest(std::move(front), error);
    } else {
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Invalid CallbackID SocketID:%d, ErrorCode=%d", __func__,
                                  __LINE__, socketId, error);
    }
  }
  m_socketManager->DattatchDataSocket(socket);
}

void CDataSockHandler::PopfrontBlockList(unsigned int callId) {
  std::lock_guard lock(m_lock);
  if (m_blockList.empty() || m_blockList.front()->callId != callId) return;
  CSysLog::Instance()->SysLog(kDebug, "%s(%d)..PopfrontBlockList.. ParentCallID:%d", __func__, __LINE__,
                              callId);
  PopFront();
}

void CDataSockHandler::OnTimer(unsigned int) {
  std::lock_guard lock(m_lock);
  try {
    if (m_parent->IsClosed()) return;
    const auto now = std::chrono::steady_clock::now();
    std::vector<unsigned int> expired;
    m_requestMap.ForEach([&](unsigned int socketId, REQUEST_BLOCK& request) {
      const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - request.requestTime);
      if (waited.count() < request.timeout) return;
      CSysLog::Instance()->SysLog(kDebug, "%s..", "OnTimer");
      CSysLog::Instance()->SysLog(
          kDebug,
          "%s(%d).. timer..expired SocketID:%d , request ParentID:%d, userFileNO=%llu "
          ",offset:%lld",
          __func__, __LINE__, socketId, request.callId, m_parent->GetFileInfo()->userFileNo.load(),
          request.offset);
      request.timeout = RequestTimeoutSeconds();
      request.requestTime = now;
      expired.push_back(socketId);
    });
    // The close event that follows puts the request back in the list.
    for (unsigned int socketId : expired)
      m_socketManager->CloseSocket(m_socketManager->GetDataSocket(socketId), EngineResult::kNoReply);
    // A file open that the far end leaves unanswered fails the same way; the close event
    // answers the open.
    for (const std::shared_ptr<CDataSocket>& socket :
         m_socketManager->GetOpenOverdueSockets(now, std::chrono::seconds(RequestTimeoutSeconds())))
      m_socketManager->CloseSocket(socket, EngineResult::kNoReply);
  } catch (const std::exception&) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Execption DataSocketHandler Ontimer..", __func__, __LINE__);
  }
}

void CDataSockHandler::AttachSocket(const std::shared_ptr<CDataSocket>& socket) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d", __func__, __LINE__,
                              socket ? socket->GetSocketID() : 0);
  m_socketManager->AttatchDataSocket(socket);
}

std::shared_ptr<CDataSocket> CDataSockHandler::GetDataSocket(unsigned int socketId) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d", __func__, __LINE__, socketId);
  return m_socketManager->GetDataSocket(socketId);
}

unsigned int CDataSockHandler::GetDataSocketCnt() {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d)..", __func__, __LINE__);
  return m_socketManager->GetSocketCnt();
}

bool CDataSockHandler::IsConnectedtoSameIP(unsigned int address) {
  return m_socketManager->IsConnectedtoSameIP(address);
}

bool CDataSockHandler::DestroyHandler(bool stop) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d)..", __func__, __LINE__);
  return m_socketManager->CloseAllSocket(stop);
}

std::size_t CDataSockHandler::GetWaitingCount() {
  std::lock_guard lock(m_lock);
  return m_blockList.size();
}
