/*
 * Carries a file's open, reads and close through replies that arrive as events on other threads. A
 * read is queued in the handler first; if the file is not open, an open request goes out and its
 * reply starts the serving. When the handler asks for nodes, the directory's list is stored by
 * SetNodeInfo, and the reply event connects a socket to each node kept. Socket events then drive
 * the handler onward until the manager is stopped, after which each close event leads to the next
 * close and the last one answers the close call.
 */
#include "CCDSFileDataManager.h"

#include <utility>

#include "CCDSDataSocket.h"
#include "CCDSServiceSocket.h"
#include "CFileManager.h"
#include "CResourceManager.h"
#include "CSysLog.h"
#include "CUFRServiceSocket.h"
#include "CUtility.h"
#include "DrdPacket.h"
#include "EngineResult.h"

namespace {
constexpr int kDebug = CSysLog::LOG_DEBUG;
}

CCDSFileDataManager::CCDSFileDataManager(CFileManager* fileManager, HandlerFactory handlerFactory)
    : CFileDataManager(fileManager), m_handlerFactory(std::move(handlerFactory)) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ", "CCDSFileDataManager", __LINE__);
}

// The handler was built with a reference to this manager, so it goes first, while the node list
// and the other members still exist.
CCDSFileDataManager::~CCDSFileDataManager() { m_handler.reset(); }

void CCDSFileDataManager::Start() {
  if (!m_handler && m_handlerFactory) m_handler = m_handlerFactory(*this);
}

void CCDSFileDataManager::Stop() {
  // Marked as stopped before the sockets close, so that their close events do not start the
  // handler on further reads.
  SetStopped();
  if (m_handler) m_handler->DestroyHandler(true);
}

void CCDSFileDataManager::Answer(unsigned int callId, int ret, const unsigned char* data,
                                 unsigned long long size, int kind) {
  if (CFileManager* fileManager = GetFileManager())
    fileManager->NotifyResponse(callId, GetFileInfo()->userFileNo, ret, data, size, kind);
}

int CCDSFileDataManager::FileOpen(unsigned int callId, bool writeMode) {
  // Unlike an open that a read needs, the file manager's open call waits for its answer.
  m_openCallToAnswer = callId;
  return SendOpen(callId, writeMode, CFileManager::kOpen);
}

int CCDSFileDataManager::SendOpen(unsigned int callId, bool writeMode, int refusalKind) {
  CFileInfo& info = *GetFileInfo();
  // An open already on its way is not repeated; reads arriving meanwhile wait in the handler until
  // UFRRespOpen serves them.
  if (info.openRequest) return 0;
  info.requestedMode = writeMode ? 1 : 0;

  auto entry = std::make_unique<CALLBACK_DATA>();
  entry->timeoutSeconds = kCallbackTimeoutSeconds;
  entry->callId = callId;
  // A weak owner, so a pending entry does not keep the manager alive.
  entry->owner = weak_from_this();
  entry->userFileNo = info.userFileNo;
  CUFRServiceSocket* fileOpenClient = CUFRServiceSocket::Instance();
  CPendingList& pending = fileOpenClient->GetPendingList();
  const unsigned int key = pending.GetKey();
  // Inserted before sending, since the reply is matched by this key and may come at once.
  pending.Insert(key, std::move(entry));
  if (fileOpenClient->RequestOpen(key, info)) return 0;

  pending.Delete(key);
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. UFR OPEN Socket Send Error ParentCallID:%d", __func__,
                              __LINE__, callId);
  unsigned int expected = callId;
  // Clears the waiting open call only if it is this very call. An open sent for a read leaves
  // another call's id in place.
  m_openCallToAnswer.compare_exchange_strong(expected, 0);
  Answer(callId, EngineResult::kOpenFailed, nullptr, 0, refusalKind);
  return EngineResult::kOpenFailed;
}

void CCDSFileDataManager::UFRRespOpen(unsigned int key) {
  CPendingList& pending = CUFRServiceSocket::Instance()->GetPendingList();
  // Take removes the entry, so a second event with the same key finds nothing and the call is not
  // answered twice.
  std::unique_ptr<CALLBACK_DATA> entry = pending.Take(key);
  if (!entry) return;
  unsigned int expected = entry->callId;
  // Tells the file manager's open from one a read needed. If 41 is waiting and the entry holds 41,
  // it is cleared and answered as an open; an entry for read 31 leaves 41 waiting.
  const bool answerOpen = m_openCallToAnswer.compare_exchange_strong(expected, 0);
  if (entry->error != 0) {
    // A read that asked for the open goes with it.
    if (!answerOpen && m_handler) m_handler->PopfrontBlockList(entry->callId);
    Answer(entry->callId, EngineResult::kOpenFailed, nullptr, 0,
           answerOpen ? CFileManager::kOpen : CFileManager::kError);
    return;
  }
  CFileInfo& info = *GetFileInfo();
  info.writeMode = info.requestedMode.load();
  // Done before the reads are served, because the blocks that arrive are kept under this storage
  // file number.
  CResourceManager::GetInstance()->Open(info.storageFileNo, static_cast<int>(info.openClientType),
                                        info.filePath.c_str());
  if (answerOpen) Answer(entry->callId, 0, nullptr, 0, CFileManager::kOpen);
  ServeUnlessClosing();
}

int CCDSFileDataManager::FileClose(unsigned int callId, int) {
  CSysLog::Instance()->SysLog(kDebug, "%s..", __func__);
  SetStopped();
  // Stored before any socket closes: CloseDataSocket reads it when the last close event comes in,
  // possibly on the I/O thread.
  SetCloseCallID(callId);
  // The sockets close one after another; the last close event answers the call.
  if (m_handler && m_handler->GetDataSocketCnt() > 0 && m_handler->DestroyHandler(false)) return 0;
  if (CFileManager* fileManager = GetFileManager()) fileManager->OnClose(this, callId);
  return 0;
}

int CCDSFileDataManager::Read(unsigned int callId, int clientType, unsigned long long userFileNo,
                              long long pos, unsigned int size, unsigned char* buf, const char* snack,
                              const char* auth) {
  CSysLog::Instance()->SysLog(
      kDebug, "%s.. ParentCallID=%d, ClientType=%d, UserFileNo=%llu, Offset=%lld, ReadFileSize=%d", __func__,
      callId, clientType, userFileNo, pos, size);
  CFileInfo& info = *GetFileInfo();
  // A read may hold at most one block's length, though it may still straddle two blocks. A refused
  // read is not queued and gets no answer besides this return value.
  if (userFileNo != info.userFileNo || pos < 0 || size > kBlockSize || !m_handler)
    return EngineResult::kProtocol;
  m_handler->PushReadBlockList(callId, clientType, pos, size, buf, snack, auth);
  if (!info.fileOpen) {
    // The result is not passed on: a failed send has already been answered as an error, so the
    // read itself returns 0.
    SendOpen(callId, false, CFileManager::kError);
  } else {
    ServeUnlessClosing();
  }
  return 0;
}

int CCDSFileDataManager::Write(unsigned int, int, unsigned long long, long long, unsigned int, unsigned char*,
                               const char*, const char*, const std::string&) {
  return EngineResult::kProtocol;
}

void CCDSFileDataManager::ServeUnlessClosing() {
  if (!IsStopped() && m_handler) m_handler->ProcessDataBlock();
}

// What id means depends on the event: the pending key for a file-open reply, the file number for a
// node reply, and the socket id for the socket events.
void CCDSFileDataManager::OnRecive(unsigned int id, int event) {
  switch (event) {
    case kEventFileOpenReply:
      UFRRespOpen(id);
      break;
    case kEventNodeReply:
      NodeResponse(id);
      break;
    case kEventReadReply:
      if (m_handler) m_handler->ReadResponse(id);
      ServeUnlessClosing();
      break;
    case kEventBlockOpenDone:
      ServeUnlessClosing();
      break;
    case kEventSocketClosed:
      CloseDataSocket(id);
      break;
    default:
      break;
  }
}

void CCDSFileDataManager::CloseDataSocket(unsigned int socketId) {
  if (!m_handler) return;
  m_handler->CloseEventSocket(socketId);
  // While the file is in use, the handler runs again, so that a read the lost socket was serving
  // can move to another node.
  if (!IsStopped()) {
    m_handler->ProcessDataBlock();
    return;
  }
  if (IsClosed()) return;
  if (m_handler->GetDataSocketCnt() > 0 && m_handler->DestroyHandler(false)) return;
  if (CFileManager* fileManager = GetFileManager()) fileManager->OnClose(this, GetCloseCallID());
}

void CCDSFileDataManager::SetNodeInfo(const std::vector<cdsCOMMON_NODE_INFO>& nodes) {
  // The set allows equal entries, so two nodes with the same ordering value are both kept.
  std::lock_guard lock(m_nodeMutex);
  for (const cdsCOMMON_NODE_INFO& node : nodes)
    if (node.kind == kNodeKindFirst || node.kind == kNodeKindSecond) m_nodes.insert(node);
}

void CCDSFileDataManager::NodeResponse(unsigned int fileNo) {
  CCDSServiceSocket::Instance()->GetPendingList().Delete(fileNo);
  std::multiset<cdsCOMMON_NODE_INFO, CDS_LessFunctionClass> nodes;
  {
    // Swapped out under the lock, so connecting happens without holding it and the next list
    // starts empty.
    std::lock_guard lock(m_nodeMutex);
    nodes.swap(m_nodes);
  }
  if (!m_handler) return;
  const std::weak_ptr<CFileDataManager> self = weak_from_this();
  for (const cdsCOMMON_NODE_INFO& node : nodes) {
    auto socket = std::make_shared<CCDSDataSocket>(self, GetFileInfo(), CUtility::GetSocketID());
    // Attached first, so that a connect failing at once finds it in the handler.
    m_handler->AttachSocket(socket);
    socket->ConnectTo(CUtility::inet_n2a(static_cast<int>(node.ip)), node.port, kNodeConnectIntervalMs,
                      kNodeConnectRetries);
  }
}

void CCDSFileDataManager::NodeRequest() {
  CFileInfo& info = *GetFileInfo();
  if (IsStopped() || info.writeMode) return;
  // The key is the low half of the storage number, which is what the directory sends back:
  // 0x1122334455667788 becomes 0x55667788.
  const auto key = static_cast<unsigned int>(info.storageFileNo);
  auto entry = std::make_unique<CALLBACK_DATA>();
  entry->timeoutSeconds = kCallbackTimeoutSeconds;
  entry->owner = weak_from_this();
  entry->userFileNo = info.userFileNo;
  CCDSServiceSocket* service = CCDSServiceSocket::Instance();
  service->GetPendingList().Insert(key, std::move(entry));
  CSysLog::Instance()->SysLog(kDebug, "%s(%d)..CallbackID=%d", __func__, __LINE__, key);
  // Here a value other than 0 means sent; the entry then stays until NodeResponse deletes it.
  if (service->RequestNodeList(info, kNodeRequestSpeed) != 0) return;
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CallBackID=%d CDS NodeReuest Send Error..", __func__,
                              __LINE__, key);
  service->GetPendingList().Delete(key);
}

bool CCDSFileDataManager::IsDataSocketEmpty() { return !m_handler || m_handler->GetDataSocketCnt() == 0; }

void CCDSFileDataManager::NotifyReadComplete(unsigned int callId, const unsigned char* data,
                                             unsigned int size) {
  TakeFirstReply();
  CSysLog::Instance()->SysLog(kDebug, "%s.. Notify ReadComplete.. ParentCallID:%d, RecvSize=%d", __func__,
                              callId, size);
  Answer(callId, 0, data, size, CFileManager::kRead);
}

void CCDSFileDataManager::NotifyWriteComplete(unsigned int callId) {
  TakeFirstReply();
  CSysLog::Instance()->SysLog(kDebug, "%s.. Notify WriteComplete.. ParentCallID:%d", __func__, callId);
  // A write's answer carries the file's whole size, not the number of bytes written.
  const unsigned long long size = GetFileInfo()->GetFileSize();
  if (CFileManager* fileManager = GetFileManager())
    fileManager->UpdateLocalDBFileSize(GetFileInfo()->userFileNo, size);
  Answer(callId, 0, nullptr, size, CFileManager::kWrite);
}

void CCDSFileDataManager::NotifyErrorMsg(unsigned int callId, int error) {
  CSysLog::Instance()->SysLog(kDebug, "%s.. Notify ErrorMessage ParentCallID:%d, ErrorCode=%d", __func__,
                              callId, error);
  Answer(callId, error, nullptr, 0, CFileManager::kError);
}
