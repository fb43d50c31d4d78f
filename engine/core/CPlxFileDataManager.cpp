/*
 * Takes one open file from its open request to its close: it asks the file-open server for the
 * file, connects data sockets to the storage server or to peers, queues block reads and writes for
 * them and answers the caller through the file manager. Replies and socket events arrive through
 * OnRecive, which finds the waiting entry or socket by id, handles it and lets queued requests
 * move on. Start creates the handler that nearly all other calls rely on, so it comes first. Once
 * the file is stopped or closed the queues are no longer served, and the teardown advances as
 * sockets report that they closed.
 */
#include "CPlxFileDataManager.h"

#include <arpa/inet.h>

#include <utility>

#include "CDRDServiceSocket.h"
#include "CSysLog.h"
#include "CUFRServiceSocket.h"
#include "CUtility.h"
#include "EngineResult.h"

namespace {

constexpr int kDebug = CSysLog::LOG_DEBUG;

// The IPv4 address of dotted text in network byte order; 0 when it does not parse.
unsigned int AddressOf(const std::string& text) {
  in_addr parsed{};
  return inet_pton(AF_INET, text.c_str(), &parsed) == 1 ? parsed.s_addr : 0;
}

// Two numbers are at work here. The list's key travels with the request and finds this entry when
// the reply comes, while callId is the caller's number to answer to. A callId of 0 means that no
// caller waits for the outcome.
std::unique_ptr<CALLBACK_DATA> PendingEntry(const std::shared_ptr<CFileDataManager>& owner,
                                            unsigned int callId, unsigned long long userFileNo) {
  auto entry = std::make_unique<CALLBACK_DATA>();
  entry->callId = callId;
  entry->owner = owner;
  entry->userFileNo = userFileNo;
  return entry;
}

}  // namespace

// Base classes are initialised before members, so the acceptor has read the address by the time
// listenPlace is moved from.
CPlxFileDataManager::CPlxFileDataManager(CFileManager* fileManager, PeerListenPlace listenPlace)
    : CFileDataManager(fileManager), CAcceptor(listenPlace.address), m_listenPlace(std::move(listenPlace)) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ", "CPlxFileDataManager", __LINE__);
}

CPlxFileDataManager::~CPlxFileDataManager() {
  // Sockets share this list and may outlive the manager. Emptying it first means that a peer
  // connecting back late finds no identifier that would let it in.
  m_reverseList->Clear();
  // The acceptor stops before the handler goes, because OnAccept attaches its socket to the
  // handler.
  Halt();
  m_handler.reset();
  m_blackList.clear();
  CSysLog::Instance()->SysLog(kDebug, "%s..", "~CPlxFileDataManager");
}

CFileManager::DataManagerFactory CPlxFileDataManager::Factory(PeerListenPlace listenPlace) {
  // The place is captured by value, so the factory can be kept and used long after the caller's
  // copy is gone.
  return [listenPlace](CFileManager* fileManager) {
    return std::make_shared<CPlxFileDataManager>(fileManager, listenPlace);
  };
}

std::shared_ptr<CPlxDataSocket> CPlxFileDataManager::NewSocket(unsigned int mode) {
  // The socket gets a weak pointer and so does not keep the manager alive. It is empty unless a
  // shared_ptr already owns this object, which rules out making sockets in the constructor; the
  // first one is made in Start.
  return std::make_shared<CPlxDataSocket>(weak_from_this(), m_reverseList, CUtility::GetSocketID(), mode,
                                          GetFileInfo());
}

void CPlxFileDataManager::Connect(const std::shared_ptr<CPlxDataSocket>& socket, const std::string& address,
                                  unsigned short port) {
  // The socket is attached before it connects, because its events carry just its id and the
  // handler must be able to find it from the first one on.
  m_handler->AttachSocket(socket);
  socket->ConnectTo(address, port, kConnectIntervalMs, kConnectAttempts);
}

bool CPlxFileDataManager::ArmAcceptor() {
  // An accept needs its socket ready beforehand and uses it up, so this runs again after each peer
  // that OnAccept takes in.
  const bool armed = AcceptPeer(NewSocket(CDataSocket::kModeAccepted), m_listenPort);
  // With port 0 the real port is known after the first accept is armed. It is kept, so that later
  // accepts use the same one and ReverseRequest can tell it to peers.
  if (m_listenPort == 0) m_listenPort = CAcceptor::GetListenPort();
  return armed;
}

void CPlxFileDataManager::Start() {
  // The handler has to exist before the acceptor is armed, since a peer may connect at once.
  m_handler = std::make_unique<CDataSockHandler>(this);
  m_listenPort = m_listenPlace.randomPort ? CUtility::GetRandomPort() : 0;
  ArmAcceptor();
  CSysLog::Instance()->SysLog(kDebug, "%s.. UserFileNo=%llu Listen socket=%d", __func__,
                              GetFileInfo()->userFileNo.load(), static_cast<int>(m_listenPort));
}

void CPlxFileDataManager::Stop() {
  CSysLog::Instance()->SysLog(kDebug, "%s.. FileNo=%llu", __func__, GetFileInfo()->userFileNo.load());
  // The flag is set before the sockets are closed. Otherwise each close event would find the file
  // still running and send queued requests to the sockets that are left.
  SetStopped();
  // A file that was never started has no handler.
  if (m_handler) m_handler->DestroyHandler(true);
  Halt();
}

void CPlxFileDataManager::Respond(unsigned int callId, int ret, const unsigned char* data,
                                  unsigned long long size, int kind) {
  // The file manager may already be gone, and then the answer is dropped.
  if (CFileManager* fileManager = GetFileManager())
    fileManager->NotifyResponse(callId, GetFileInfo()->userFileNo, ret, data, size, kind);
}

void CPlxFileDataManager::ServeAgain() {
  // This follows a new request as well as a reply or a closed socket, because any of them can
  // leave a queued request and a free socket that now fit together.
  if (!IsStopped()) m_handler->ProcessDataBlock(GetFileInfo()->writeMode != 0);
}

int CPlxFileDataManager::FileOpen(unsigned int callId, bool writeMode) {
  CFileInfo& info = *GetFileInfo();
  if (info.openRequest && info.fileOpen) return 0;
  CSysLog::Instance()->SysLog(kDebug, "%s.. ParentCallID=%d, UserFileNO=%llu ,ISWriteMode=%d", __func__,
                              callId, info.userFileNo.load(), writeMode ? 1 : 0);
  // The wish is kept apart from writeMode, which UFRRespOpen sets once the server has granted the
  // open.
  info.requestedMode = writeMode ? 1 : 0;

  CUFRServiceSocket* ufr = CUFRServiceSocket::Instance();
  CPendingList& pending = ufr->GetPendingList();
  const unsigned int key = pending.GetKey();
  // The entry goes in before the request goes out, because the reply can be handled on another
  // thread before RequestOpen has returned.
  pending.Insert(key, PendingEntry(shared_from_this(), callId, info.userFileNo));
  if (ufr->RequestOpen(key, info)) return 0;

  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. UFR OPEN Socket Send Error CallBackID:%d", __func__, __LINE__,
                              key);
  // No reply will come for this key, so the entry is removed here. A caller with an id gets the
  // error as an answer too; with id 0 the return value is all there is.
  pending.Delete(key);
  if (callId != 0) Respond(callId, EngineResult::kOpenFailed, nullptr, 0, CFileManager::kOpen);
  return EngineResult::kOpenFailed;
}

void CPlxFileDataManager::FailOpen(unsigned int callId, int error) {
  CSysLog::Instance()->SysLog(kDebug, "%s.. CallbackID=%d", __func__, callId);
  // Nobody is waiting for an open with id 0, so the error goes to the request at the front of the
  // queue instead.
  if (callId == 0) {
    m_handler->FailFrontRequest(error);
    return;
  }
  m_handler->PopfrontBlockList(callId);
  // The file is let go: the calls queued behind the open would wait for it for ever.
  m_handler->FailWaitingRequests(error);
  NotifyOpenFailed(callId, error);
}

void CPlxFileDataManager::UFRRespOpen(unsigned int key) {
  CSysLog::Instance()->SysLog(kDebug, "%s.. CallbackID=%d", __func__, key);
  // Take also removes the entry, so a second event for the same key finds nothing and is ignored.
  const std::unique_ptr<CALLBACK_DATA> entry = CUFRServiceSocket::Instance()->GetPendingList().Take(key);
  if (!entry) return;
  if (entry->error != 0) {
    FailOpen(entry->callId, entry->error);
    return;
  }
  CFileInfo& info = *GetFileInfo();
  info.writeMode = info.requestedMode.load();
  const std::string address = CUtility::w2a(info.serverIP);
  if (address.empty()) {
    FailOpen(entry->callId, EngineResult::kOpenFailed);
    return;
  }
  // A new open starts on one connection again.
  m_furtherConnectionsOpened = false;
  // The open is answered once the storage server has opened the file (event 7).
  const std::shared_ptr<CPlxDataSocket> socket = NewSocket(CDataSocket::kModeStorage);
  // The id is set before connecting, so that the opened event finds whom to answer.
  socket->SetOpenCallID(entry->callId);
  Connect(socket, address, info.serverPort);
}

// Further connections join the first, so that the server checks and stores one write while the
// next ones travel on the others. They help only where the link has room for them: writes sharing
// a slow uplink each take as many times longer as there are connections, and would all outlast
// their time-out, where one connection alone keeps within it. So they join only once a write on
// the first connection comes back in so little time that that many times it still leaves half
// the time-out spare.
void CPlxFileDataManager::AddWriteConnections(unsigned int socketId,
                                              std::chrono::steady_clock::duration took) {
  const CFileInfo& info = *GetFileInfo();
  if (IsStopped() || !info.writeMode || m_furtherConnectionsOpened) return;
  // For example, with 4 connections and a time-out of 40 seconds, a write of 5 seconds just
  // passes, as 5 * 4 * 2 = 40, while one of 6 seconds keeps the file on a single connection.
  if (took * kWriteConnections * 2 > CDataSockHandler::RequestTimeout()) return;
  const std::shared_ptr<CDataSocket> written = m_handler->GetDataSocket(socketId);
  // Just the first storage connection gives a fair measure. The socket may also have closed since
  // the reply came, and then there is nothing to judge by.
  if (!written || written->IsFurther() || written->GetMode() != CDataSocket::kModeStorage) return;
  // Two replies can both get past the test of this flag further up. The exchange lets one of them
  // through, so the connections are not added twice.
  if (m_furtherConnectionsOpened.exchange(true)) return;
  const std::string address = CUtility::w2a(info.serverIP);
  // Counting starts at 1 because the first connection is already there: the loop adds
  // kWriteConnections - 1.
  for (unsigned int n = 1; n < kWriteConnections; ++n) {
    const std::shared_ptr<CPlxDataSocket> socket = NewSocket(CDataSocket::kModeStorage);
    // The mark is set before connecting, so that writes on this socket are not taken for ones on
    // the first connection.
    socket->MarkFurther();
    Connect(socket, address, info.serverPort);
  }
}

// The writes answered before the storage server confirmed them are waited for, so that the close
// learns whether one failed: a file with a failed write is never reported complete.
int CPlxFileDataManager::FileClose(unsigned int callId, int upOkFlag) {
  CSysLog::Instance()->SysLog(kDebug, "%s..", __func__);
  {
    // Counting the writes and storing the close must be one step. If the last write were confirmed
    // in between, FinishPendingClose would find no close to run, and with no later event this one
    // would never be answered.
    std::lock_guard lock(m_closeMutex);
    if (m_handler->UnconfirmedWrites() > 0) {
      // The 0 returned here means that the close is waiting. Its real outcome reaches the caller
      // through Respond.
      m_pendingClose = PendingClose{callId, upOkFlag};
      return 0;
    }
  }
  return CloseWritten(callId, upOkFlag);
}

void CPlxFileDataManager::FinishPendingClose() {
  std::optional<PendingClose> close;
  {
    std::lock_guard lock(m_closeMutex);
    if (!m_pendingClose || m_handler->UnconfirmedWrites() > 0) return;
    // Taking the close out under the lock means that it runs once, even when two events find the
    // count at zero together.
    close = std::exchange(m_pendingClose, std::nullopt);
  }
  // The lock is released first, because CloseWritten calls out to the file manager and the
  // file-open server.
  CloseWritten(close->callId, close->upOkFlag);
}

int CPlxFileDataManager::CloseWritten(unsigned int callId, int upOkFlag) {
  CFileInfo& info = *GetFileInfo();
  // From here on ServeAgain does nothing, so no queued block goes out after the close has begun.
  SetStopped();
  // This id is needed once more at the very end, when ContinueTeardown tells the file manager that
  // the sockets are gone.
  SetCloseCallID(callId);
  info.writtenAndClosed = 0;
  // A failed write answers the close with its own code and ends it here. The file-open server gets
  // no close request, which is what keeps the file from being marked complete.
  if (const int failed = info.writeMode ? m_handler->TakeWriteFailure(upOkFlag != 0) : 0) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Write Failed..CallbackID=%d FileNo=%llu, ErrorCode=%d",
                                __func__, __LINE__, callId, info.userFileNo.load(), failed);
    Respond(callId, failed, nullptr, 0, CFileManager::kClose);
    return failed;
  }
  if (!info.writeMode) {
    CSysLog::Instance()->SysLog(kDebug,
                                "%s(%d).. UFR Close Req..CallbackID=%d FileNo=%llu, FileSize=%llu ReadMode",
                                __func__, __LINE__, callId, info.userFileNo.load(), info.GetFileSize());
    Respond(callId, 0, nullptr, 0, CFileManager::kClose);
    return 0;
  }
  // The caller does not vouch for the upload, so its close succeeds without the server being told
  // that the file is complete.
  if (upOkFlag == 0) {
    Respond(callId, 0, nullptr, 0, CFileManager::kClose);
    return 0;
  }
  CUFRServiceSocket* ufr = CUFRServiceSocket::Instance();
  CPendingList& pending = ufr->GetPendingList();
  const unsigned int key = pending.GetKey();
  pending.Insert(key, PendingEntry(shared_from_this(), callId, info.userFileNo));
  CSysLog::Instance()->SysLog(kDebug,
                              "%s(%d).. UFR Close Req..CallbackID=%d FileNo=%llu, FileSize=%llu WriteMode",
                              __func__, __LINE__, callId, info.userFileNo.load(), info.GetFileSize());
  if (!ufr->RequestClose(key, info)) {
    pending.Delete(key);
    Respond(callId, EngineResult::kCloseFailed, nullptr, 0, CFileManager::kClose);
    return EngineResult::kCloseFailed;
  }
  // Set once the request is on its way. The caller's answer is still to come and is given by
  // UFRRespClose.
  info.writtenAndClosed = 1;
  return 0;
}

void CPlxFileDataManager::UFRRespClose(unsigned int key) {
  CSysLog::Instance()->SysLog(kDebug, "%s.. CallbackID=%d", __func__, key);
  const std::unique_ptr<CALLBACK_DATA> entry = CUFRServiceSocket::Instance()->GetPendingList().Take(key);
  // The entry's error is passed on as it is, so 0 reports a successful close.
  if (entry) Respond(entry->callId, entry->error, nullptr, 0, CFileManager::kClose);
}

bool CPlxFileDataManager::RefuseArguments(unsigned int callId, unsigned long long userFileNo, long long pos,
                                          unsigned int size) {
  // The position may not be negative, and a size of at most one block means that a request touches
  // two blocks at the most. On a refusal the caller has already been sent the error, so Read and
  // Write return -1 without answering again.
  if (userFileNo == GetFileInfo()->userFileNo && pos >= 0 && size <= kBlockSize) return false;
  NotifyErrorMsg(callId, EngineResult::kBadArgument);
  return true;
}

int CPlxFileDataManager::Read(unsigned int callId, int clientType, unsigned long long userFileNo,
                              long long pos, unsigned int size, unsigned char* buf, const char* snack,
                              const char* auth) {
  CSysLog::Instance()->SysLog(
      kDebug, "%s.. ParentCallID=%d, ClientType=%d, UserFileNo=%llu, Offset=%lld, ReadFileSize=%d", __func__,
      callId, clientType, userFileNo, pos, size);
  if (RefuseArguments(callId, userFileNo, pos, size)) return -1;
  // The read fills buf later, so the buffer has to stay valid until the call is answered. A return
  // of 0 means that the request was queued, not that it succeeded.
  m_handler->PushReadBlockList(callId, clientType, pos, size, buf, snack, auth);
  ServeAgain();
  return 0;
}

int CPlxFileDataManager::Write(unsigned int callId, int clientType, unsigned long long userFileNo,
                               long long pos, unsigned int size, unsigned char* buf, const char* snack,
                               const char* auth, const std::string& blockSignature) {
  CSysLog::Instance()->SysLog(
      kDebug, "%s.. ParentCallID=%d, ClientType=%d, UserFileNo=%llu, Offset=%lld, WriteFileSize=%d", __func__,
      callId, clientType, userFileNo, pos, size);
  if (RefuseArguments(callId, userFileNo, pos, size)) return -1;
  // The juice comes from the file info and not from the caller, and BlockWriteText uses the same
  // one. The signature therefore fits the request as long as the file info does not change between
  // the two calls.
  m_handler->PushWriteBlockList(callId, clientType, pos, size, buf, snack, auth, GetFileInfo()->juice,
                                blockSignature);
  ServeAgain();
  return 0;
}

std::string CPlxFileDataManager::BlockWriteText(const char* snack, long long pos, unsigned int size) const {
  const CFileInfo& info = *GetFileInfo();
  return CPlxDataSocket::BlockWriteText(snack, info.snackInfo.code, info.juice, pos, size);
}

void CPlxFileDataManager::OnRecive(unsigned int id, int event) {
  // The meaning of id depends on the event. For the file-open, file-close and node replies it is
  // the key of a pending entry; for the others it is the id of a data socket.
  switch (event) {
    case kEventFileOpenReply:
      UFRRespOpen(id);
      break;
    case kEventFileCloseReply:
      UFRRespClose(id);
      break;
    case kEventNodeReply:
      NodeResponse(id);
      break;
    case kEventReadReply:
      m_handler->ReadResponse(id);
      ServeAgain();
      break;
    case kEventWriteReply:
      // No time comes back when there was no write to measure, and then the number of connections
      // stays as it is.
      if (const auto took = m_handler->WriteResponse(id)) AddWriteConnections(id, *took);
      ServeAgain();
      break;
    case kEventBlockOpenDone:
      m_handler->OpenResponse(id);
      ServeAgain();
      break;
    case kEventSocketClosed:
      CloseDataSocket(id);
      break;
    default:  // a peer's block bitmap needs nothing more
      break;
  }
  // This runs after every event and not just after write replies, because a closed socket can also
  // settle the last unconfirmed write.
  FinishPendingClose();
}

void CPlxFileDataManager::CloseDataSocket(unsigned int socketId) {
  CSysLog::Instance()->SysLog(kDebug, "%s..  SocketID=%d", __func__, socketId);
  // The socket is fetched before the handler drops it, since its mode, error and address are
  // needed first.
  const std::shared_ptr<CDataSocket> socket = m_handler->GetDataSocket(socketId);
  if (socket &&
      (socket->GetMode() == CDataSocket::kModePeer || socket->GetMode() == CDataSocket::kModeAccepted)) {
    const int error = socket->GetError();
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, ErrorCode=%d", __func__, __LINE__, socketId,
                                error);
    // A peer is listed when it could not be reached or does not have the file. Other errors, such
    // as a refused identifier, do not count against it, and the storage server is never listed
    // because its mode is excluded above.
    if (error == EngineResult::kLinkDown || error == EngineResult::kFileNotAtPeer)
      SetBlackNodeInfo(socket->GetPeerAddress(), error, GetFileInfo()->storageFileNo);
  }
  m_handler->CloseEventSocket(socketId);
  // The requests that the closed socket would have served can still go to another one.
  if (!IsStopped()) {
    ServeAgain();
    return;
  }
  // A written file's close waits for the file-open server's answer before the sockets go.
  if (m_tearingDown) ContinueTeardown();
}

void CPlxFileDataManager::DestroyDataSocketHandler() {
  // The flag comes before the first attempt, so that a socket closing in the meantime carries the
  // teardown on through CloseDataSocket.
  m_tearingDown = true;
  ContinueTeardown();
}

void CPlxFileDataManager::ContinueTeardown() {
  // While sockets are still closing this returns, and the next close event leads back here. The
  // last one gets past this line.
  if (m_handler->GetDataSocketCnt() > 0 && m_handler->DestroyHandler(false)) return;
  // The direct call and the last close event can both arrive here, and the file manager must be
  // told just once.
  if (m_closeAnswered.exchange(true)) return;
  if (CFileManager* fileManager = GetFileManager()) fileManager->OnClose(this, GetCloseCallID());
}

bool CPlxFileDataManager::IsDataSocketEmpty() {
  CSysLog::Instance()->SysLog(kDebug, "%s..", "IsDataSocketEmpty");
  return m_handler->GetDataSocketCnt() == 0;
}

void CPlxFileDataManager::NotifyOpenComplete(unsigned int callId) {
  if (callId == 0) return;
  CSysLog::Instance()->SysLog(kDebug, "%s.. Notify OpenComplete.. ParentCallID:%d", __func__, callId);
  Respond(callId, 0, nullptr, 0, CFileManager::kOpen);
}

void CPlxFileDataManager::NotifyReadComplete(unsigned int callId, const unsigned char* data,
                                             unsigned int size) {
  TakeFirstReply();
  CSysLog::Instance()->SysLog(kDebug, "%s.. Notify ReadComplete.. ParentCallID:%d, RecvSize=%d", __func__,
                              callId, size);
  Respond(callId, 0, data, size, CFileManager::kRead);
}

void CPlxFileDataManager::NotifyWriteComplete(unsigned int callId) {
  TakeFirstReply();
  const CFileInfo& info = *GetFileInfo();
  CSysLog::Instance()->SysLog(kDebug,
                              "%s.. Notify WriteComplete.. ParentCallID:%d , UserFileNo=%llu, FileSize=%llu",
                              __func__, callId, info.userFileNo.load(), info.GetFileSize());
  // The local size is updated before the caller is answered, so it is in place when the caller
  // acts on the finished write.
  if (CFileManager* fileManager = GetFileManager())
    fileManager->UpdateLocalDBFileSize(info.userFileNo, info.lastWriteOffset);
  // The size reported is that of the file after the write, not the number of bytes written.
  Respond(callId, 0, nullptr, info.GetFileSize(), CFileManager::kWrite);
}

void CPlxFileDataManager::NotifyErrorMsg(unsigned int callId, int error) {
  if (callId == 0) return;
  CSysLog::Instance()->SysLog(kDebug, "%s.. Notify ErrorMessage ParentCallID:%d, ErrorCode=%d", __func__,
                              callId, error);
  Respond(callId, error, nullptr, 0, CFileManager::kError);
}

void CPlxFileDataManager::NotifyOpenFailed(unsigned int callId, int error) {
  if (callId == 0) return;
  CSysLog::Instance()->SysLog(kDebug, "%s.. Notify ErrorMessage ParentCallID:%d, ErrorCode=%d", __func__,
                              callId, error);
  // This differs from NotifyErrorMsg in the kind alone, which marks the failure as the outcome of
  // an open.
  Respond(callId, error, nullptr, 0, CFileManager::kOpen);
}

void CPlxFileDataManager::OnAccept(std::shared_ptr<CAsyncTcpSocket> peer) {
  CSysLog::Instance()->SysLog(kDebug, "%s.. ", __func__);
  if (!peer) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Peer Socket Is NULLL", __func__, __LINE__);
    return;
  }
  // This is the socket that ArmAcceptor made for the accept, now connected to the peer.
  const std::shared_ptr<CDataSocket> socket = std::dynamic_pointer_cast<CDataSocket>(peer);
  // A peer that stays silent is closed by the handler's time-out like an unanswered open, so
  // that it cannot hold a place among the file's sockets.
  if (socket) socket->MarkOpenSent();
  m_handler->AttachSocket(socket);
  // The accept has used up its socket. Without a new one no other peer could connect back.
  ArmAcceptor();
}

void CPlxFileDataManager::NodeRequest() {
  const CFileInfo& info = *GetFileInfo();
  // Peers help with reading alone; a file being written stays with the storage server.
  if (IsStopped() || info.writeMode) return;
  // A small file is not worth a search for peers and goes straight to the storage server.
  if (info.GetUsedBlockCount() < kNodeRequestBlocks) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d)..20M Under File Not NodeRequest..", __func__, __LINE__);
    UFCConnect();
    return;
  }
  CDRDServiceSocket* directory = CDRDServiceSocket::Instance();
  CPendingList& pending = directory->GetPendingList();
  // The key is drawn from the file-open server's list, but the entry is stored in the directory's,
  // which is where NodeResponse looks for it.
  const unsigned int key = CUFRServiceSocket::Instance()->GetPendingList().GetKey();
  pending.Insert(key, PendingEntry(shared_from_this(), 0, info.userFileNo));
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. File NodeRequest.. CallbackID=%d", __func__, __LINE__, key);
  if (directory->RequestNodeList(key, *GetFileInfo(), m_blackList)) return;
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CallBackID=%d DRD NodeReuest Send Error..", __func__,
                              __LINE__, key);
  // A request that could not be sent is treated as a failed reply: the error is put into the entry
  // and the usual handler runs. The step back to the storage server is thus written in one place.
  pending.Apply(key, [](CALLBACK_DATA& entry) { entry.error = EngineResult::kNodeRequestFailed; });
  NodeResponse(key);
}

void CPlxFileDataManager::AddNodes(const std::vector<ST_DRD_NODE_INFO>& nodes) {
  // Nodes add up over several calls until NodeResponse collects them, and the lock covers the two
  // running on different threads.
  std::lock_guard lock(m_nodeMutex);
  m_nodes.insert(nodes.begin(), nodes.end());
}

// Peers not yet connected are tried; when none is, or the directory failed, the storage server
// serves the file.
void CPlxFileDataManager::NodeResponse(unsigned int key) {
  CSysLog::Instance()->SysLog(kDebug, "%s.. ", __func__);
  const std::unique_ptr<CALLBACK_DATA> entry = CDRDServiceSocket::Instance()->GetPendingList().Take(key);
  if (!entry) return;
  std::multiset<ST_DRD_NODE_INFO, DRD_LessFunctionClass> nodes;
  {
    // The swap leaves m_nodes empty even when the reply carries an error, so old nodes cannot mix
    // with those of the next request. The lock is not held while connecting.
    std::lock_guard lock(m_nodeMutex);
    nodes.swap(m_nodes);
  }
  bool tried = false;
  if (entry->error == 0) {
    for (const ST_DRD_NODE_INFO& node : nodes) {
      // A peer already connected does not count as tried. If that is true of all of them, the
      // storage server is added as a further source.
      if (m_handler->IsConnectedtoSameIP(node.address)) continue;
      tried = true;
      // A node marked this way is asked, through the directory, to connect to this file's port
      // instead of being connected to from here.
      if (node.needsReverse)
        ReverseRequest(node.address, ntohs(node.port));
      else
        Connect(NewSocket(CDataSocket::kModePeer), CUtility::inet_n2a(static_cast<int>(node.address)),
                ntohs(node.port));
    }
  }
  if (!tried) UFCConnect();
}

void CPlxFileDataManager::UFCConnect() {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. UFCConnect....", __func__, __LINE__);
  const CFileInfo& info = *GetFileInfo();
  const std::string address = CUtility::w2a(info.serverIP);
  const unsigned int parsed = AddressOf(address);
  // No caller waits for this connection, so a bad address is logged and nothing more.
  if (parsed == 0) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. IP is invalid.. IP:%s", __func__, __LINE__,
                                address.c_str());
    return;
  }
  if (m_handler->IsConnectedtoSameIP(parsed)) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. IP is alread connected.. IP:%s", __func__, __LINE__,
                                address.c_str());
    return;
  }
  Connect(NewSocket(CDataSocket::kModeStorage), address, info.serverPort);
}

// The identifier is expected only while the directory took the request, so a peer can connect
// back only when this file asked for it.
void CPlxFileDataManager::ReverseRequest(unsigned int address, unsigned short port) {
  const unsigned int id = static_cast<unsigned int>(CUtility::GetCallbackID());
  // The identifier is listed before the request goes out, because the peer may connect back before
  // RequestReverseConn has returned.
  m_reverseList->Add(static_cast<int>(id));
  ST_DRD_IP_INFO target{address, port, {}};
  ST_DRD_IP_INFO own{AddressOf(CUtility::GetLocalIP()), m_listenPort, {}};
  if (!CDRDServiceSocket::Instance()->RequestReverseConn(target, own, id, GetFileInfo()->storageFileNo))
    m_reverseList->EraseFirst(static_cast<int>(id));
}

void CPlxFileDataManager::SetBlackNodeInfo(unsigned int address, int error,
                                           unsigned long long storageFileNo) {
  auto entry = std::make_unique<ST_DRD_CMD_E2D_BLACKNODE_INFO>();
  // Error codes are negative and the field is unsigned, so the value wraps round: -2 is stored as
  // 4294967294. The entry goes to the directory with the next node request.
  entry->address = address;
  entry->error = static_cast<uint32_t>(error);
  entry->storageFileNo = storageFileNo;
  m_blackList.push_back(std::move(entry));
}

bool CPlxFileDataManager::WithServedRequest(CDataSocket& socket,
                                            const std::function<void(REQUEST_BLOCK&)>& fn) {
  return m_handler->WithServedRequest(socket, fn);
}
