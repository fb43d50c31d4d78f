/*
 * Create starts the connection, OnConnect sends the hello, and only an accepted hello lets opens
 * and closes out. A request marks the pending entry that was filed under its key and sends a
 * signed packet with that key. OnReceive checks each reply and uses the key to find the entry,
 * whose result is set before its data manager gets the event. A lost link or a send time-out
 * raises the same events with kLinkDown, so a data manager handles replies and failures in one
 * way.
 */
#include "CUFRServiceSocket.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ByteCoding.h"
#include "CFileDataManager.h"
#include "CSysLog.h"
#include "EngineResult.h"
#include "RequestSignature.h"

namespace {

constexpr int kDebug = CSysLog::LOG_DEBUG;

UFR_PKT_HEAD HeadOf(const unsigned char* data) { return GetFixed<UFR_PKT_HEAD>(data); }

}  // namespace

CUFRServiceSocket* CUFRServiceSocket::s_instance = nullptr;
std::mutex CUFRServiceSocket::s_instanceMutex;

CUFRServiceSocket* CUFRServiceSocket::Instance() {
  std::lock_guard lock(s_instanceMutex);
  if (!s_instance) s_instance = new CUFRServiceSocket();
  return s_instance;
}

void CUFRServiceSocket::ResetInstance() {
  std::lock_guard lock(s_instanceMutex);
  delete s_instance;
  s_instance = nullptr;
}

CUFRServiceSocket::CUFRServiceSocket(std::chrono::milliseconds reconnectInterval)
    : CServiceSocket(reconnectInterval) {}

CUFRServiceSocket::~CUFRServiceSocket() {
  // Stop can still raise events, so the owner is cleared first. Stopping here, not in the base
  // destructor, keeps this class's overrides and pending list alive while the threads end.
  m_owner = nullptr;
  Stop();
}

bool CUFRServiceSocket::Create(CFileManagerOwner* owner, const char* host, unsigned short port,
                               unsigned int recvBufSize) {
  // Only an accepted hello blocks a new Create; a refused or unanswered one does not.
  if (m_linkState == kHelloAccepted) return false;
  m_owner = owner;
  // Kept for GetProtocolSize, which subtracts the header size from it without a sign, so it must
  // be at least kPacketHeaderSize.
  m_recvBufSize = recvBufSize;
  SetRecvBufSize(recvBufSize);
  if (!CreateSendMemPool(kSendBufferSize, kSendBufferCount)) return false;
  return Start(host, port);
}

unsigned int CUFRServiceSocket::GetMinimumProtocolSize() { return kPacketHeaderSize; }

unsigned int CUFRServiceSocket::GetProtocolSize(unsigned char* data) {
  const UFR_PKT_HEAD head = HeadOf(data);
  // The length is compared with the room left after the header instead of being added first, so a
  // huge value cannot wrap round and pass. A frame that does not fit yields 0.
  if (head.length > m_recvBufSize - kPacketHeaderSize) return 0;
  return kPacketHeaderSize + head.length;
}

void CUFRServiceSocket::OnConnect() {
  // Until this connection's hello is answered, nothing may be sent.
  m_linkState = kNotGreeted;
  RequestHello();
}

void CUFRServiceSocket::OnClose() {
  // The state drops before the pending requests are failed, so a request that starts meanwhile is
  // refused by IsLinked.
  m_linkState = kNotGreeted;
  FailRequestsOfLostConnection();
}

// No reply can come for what was sent on a connection that is gone, so every open and close
// sent on it is answered now rather than left waiting for good.
void CUFRServiceSocket::FailRequestsOfLostConnection() {
  // Keys are collected first and handled afterwards, because the second loop deletes entries and
  // calls data managers, which changes the list being walked.
  std::vector<unsigned int> sent;
  m_pending.ForEach([&sent](unsigned int key, const CALLBACK_DATA& entry) {
    // An entry that no request has marked yet was not sent on this link and stays in the list.
    if (entry.requestCode == UFR_OPEN || entry.requestCode == UFR_CLOSE) sent.push_back(key);
  });
  for (const unsigned int key : sent) {
    std::shared_ptr<CFileDataManager> manager;
    uint16_t code = 0;
    // The owner is locked into a shared pointer here, so the data manager stays alive through the
    // call below. If the entry has gone in the meantime, manager stays empty and the key is
    // dropped.
    m_pending.Apply(key, [&](CALLBACK_DATA& entry) {
      manager = entry.owner.lock();
      code = entry.requestCode;
      entry.error = EngineResult::kLinkDown;
    });
    if (!manager || manager->IsClosed()) {
      m_pending.Delete(key);
      continue;
    }
    // Cleared before the event, as in ReceiveOpen, so the data manager no longer sees an open
    // under way when it learns the result.
    if (code == UFR_OPEN) manager->GetFileInfo()->openRequest = 0;
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. UFR link lost.. CallbackID=%u, MessageType=0x%02x",
                                __func__, __LINE__, key, code);
    // The data manager takes the entry.
    manager->OnRecive(key, code == UFR_OPEN ? CFileDataManager::kEventFileOpenReply
                                            : CFileDataManager::kEventFileCloseReply);
  }
}

bool CUFRServiceSocket::RequestHello() {
  UFR_PKT_HEAD hello;
  // The hello is a bare header with key 0. It has no pending entry; its reply is recognised by
  // code alone, and it is not held back by IsLinked, which depends on its answer.
  hello.Set(kUfrVersion, UFR_HELLO, 0, 0);
  return SendCommand(reinterpret_cast<const unsigned char*>(&hello), sizeof hello, kSendLimitMs);
}

void CUFRServiceSocket::MarkRequest(unsigned int key, uint16_t code) {
  CALLBACK_DATA* entry = nullptr;
  // Must run before the packet is sent: the reply can arrive on the receive thread at once, and
  // EntryWaitingFor drops it when the entry does not carry the code yet. An unknown key is
  // ignored.
  if (m_pending.Select(key, entry) == 0) entry->requestCode = code;
}

// The entry under this key when it waits for a reply to the given request; none when the key
// waits for the other request, which a reply of the wrong kind must not answer.
CALLBACK_DATA* CUFRServiceSocket::EntryWaitingFor(unsigned int key, uint16_t requestCode) {
  CALLBACK_DATA* entry = nullptr;
  if (m_pending.Select(key, entry) != 0) return nullptr;
  if (entry->requestCode != requestCode) {
    CSysLog::Instance()->SysLog(kDebug,
                                "%s(%d).. reply to request(%d) dropped, key(%u) waits for request(%d)",
                                __func__, __LINE__, requestCode, key, entry->requestCode);
    return nullptr;
  }
  return entry;
}

bool CUFRServiceSocket::RequestOpen(unsigned int key, CFileInfo& fileInfo) {
  if (!IsLinked()) return false;
  // Refused only when both marks are set; one alone lets the request go out.
  if (fileInfo.openRequest && fileInfo.fileOpen) return false;
  // Set before sending, because the reply may clear it before SendCommand returns; setting it
  // afterwards could leave the mark standing with no open under way.
  fileInfo.openRequest = 1;

  MarkRequest(key, UFR_OPEN);
  UFR_PKT_OPEN_REQ request{};
  request.head.Set(kUfrVersion, UFR_OPEN, key, BodyLength<UFR_PKT_OPEN_REQ>());
  request.usr_fileno = fileInfo.userFileNo;
  request.mode = fileInfo.requestedMode;
  request.file_size = fileInfo.GetFileSize();
  // The values are joined without separators, so their order and formats must match what the
  // server signs. Snack "abc", code 7, file 12, mode 1 and size 300 give "abc7121300". They are
  // taken from the request itself, so what is signed is what is sent.
  const std::string signature =
      RequestSignature(nullptr, 0, "%s%d%llu%d%llu", GetText(fileInfo.snack).c_str(), fileInfo.snackInfo.code,
                       static_cast<unsigned long long>(request.usr_fileno), static_cast<int>(request.mode),
                       static_cast<unsigned long long>(request.file_size));
  request.auth.SetData(GetText(fileInfo.snack).c_str(), signature.c_str());

  const bool sent =
      SendCommand(reinterpret_cast<const unsigned char*>(&request), sizeof request, kSendLimitMs);
  // The reply may already have cleared the mark on the receive thread.
  if (!sent) fileInfo.openRequest = 0;
  return sent;
}

bool CUFRServiceSocket::RequestClose(unsigned int key, CFileInfo& fileInfo) {
  if (!IsLinked()) return false;
  MarkRequest(key, UFR_CLOSE);
  UFR_PKT_CLOSE_REQ request{};
  request.head.Set(kUfrVersion, UFR_CLOSE, key, BodyLength<UFR_PKT_CLOSE_REQ>());
  request.usr_fileno = fileInfo.userFileNo;
  // The server takes this offset as the file's final length. It is signed too, while the mode and
  // size signed for an open are left out.
  request.last_write_offset = fileInfo.lastWriteOffset;
  const std::string signature =
      RequestSignature(nullptr, 0, "%s%d%llu%llu", GetText(fileInfo.snack).c_str(), fileInfo.snackInfo.code,
                       static_cast<unsigned long long>(request.usr_fileno),
                       static_cast<unsigned long long>(request.last_write_offset));
  request.auth.SetData(GetText(fileInfo.snack).c_str(), signature.c_str());

  const bool sent =
      SendCommand(reinterpret_cast<const unsigned char*>(&request), sizeof request, kSendLimitMs);
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Requset UFR Close.. %d ", __func__, __LINE__, sent ? 1 : 0);
  return sent;
}

void CUFRServiceSocket::OnReceive(unsigned char* data, unsigned int length) {
  // The header can be read only when this many bytes are there; the check and the exact length are
  // tested before any code is acted on.
  if (length < kPacketHeaderSize) return;
  const UFR_PKT_HEAD head = HeadOf(data);
  if (head.check != head.ComputeCheck() || length != kPacketHeaderSize + head.length) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. reply dropped(code=%d, size=%u)", __func__, __LINE__,
                                head.code, length);
    return;
  }
  // Every reply starts with its result; one too short to hold it is dropped.
  if (length < sizeof(UFR_PKT_RES)) return;
  switch (head.code) {
    case UFR_HELLO_RES: {
      UFR_PKT_RES reply = GetFixed<UFR_PKT_RES>(data);
      // A refused hello leaves the connection up, but IsLinked stays false, so opens and closes
      // are turned away.
      m_linkState = reply.ret == 0 ? kHelloAccepted : kHelloRefused;
      break;
    }
    case UFR_OPEN_RES:
      ReceiveOpen(data, length);
      break;
    case UFR_CLOSE_RES:
      ReceiveClose(data, length);
      break;
    default:
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. unknown reply code(%d)", __func__, __LINE__, head.code);
      break;
  }
}

void CUFRServiceSocket::ReceiveOpen(const unsigned char* data, unsigned int length) {
  // Only the result is sure to be present, so the reply is read as a prefix; the condition below
  // requires the full length before the server fields are used.
  UFR_PKT_OPEN_RES reply = GetFixedPrefix<UFR_PKT_OPEN_RES>(data, length);
  const unsigned int key = reply.head.key;
  CALLBACK_DATA* entry = EntryWaitingFor(key, UFR_OPEN);
  if (!entry) return;
  const std::shared_ptr<CFileDataManager> manager = entry->owner.lock();
  if (!manager || manager->IsClosed()) {
    m_pending.Delete(key);
    return;
  }

  CFileInfo& info = *manager->GetFileInfo();
  // A reply too short to name a server is taken as naming none.
  if (reply.ret == 0 && length >= sizeof reply && reply.server_count >= 1) {
    const std::string juice = GetText(reply.juice);
    UFR_PKT_JUICE decoded;
    // If decoding fails, storageFileNo keeps its former value; the address, the port and the juice
    // text are stored all the same.
    if (CUtility::DecJuiceData(juice.c_str(), decoded) == 0) {
      info.storageFileNo = decoded.storageFileNumber;
    } else {
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. juice does not decode", __func__, __LINE__);
    }
    info.serverIP = CUtility::a2w(GetText(reply.server_ip));
    info.serverPort = reply.server_port;
    info.SetJuice(reply.juice, sizeof reply.juice);
    info.fileOpen = 1;
  }
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Response UFR Open.. ErrorCode=%d", __func__, __LINE__,
                              reply.ret);
  info.openRequest = 0;
  // The result and the file record are complete before the event, since the data manager may read
  // them inside the call. The entry is deleted only after that.
  entry->error = reply.ret;
  manager->OnRecive(key, CFileDataManager::kEventFileOpenReply);
  m_pending.Delete(key);
}

void CUFRServiceSocket::ReceiveClose(const unsigned char* data, unsigned int length) {
  UFR_PKT_RES reply = GetFixedPrefix<UFR_PKT_RES>(data, length);
  const unsigned int key = reply.head.key;
  CALLBACK_DATA* entry = EntryWaitingFor(key, UFR_CLOSE);
  if (!entry) return;
  const std::shared_ptr<CFileDataManager> manager = entry->owner.lock();
  // A close reply counts only for a data manager that is stopped but not yet closed; otherwise the
  // entry is discarded and no flag is set.
  if (!manager || manager->IsClosed() || !manager->IsStopped()) {
    m_pending.Delete(key);
    return;
  }
  if (reply.ret == 0) {
    // The flag is set before the event, and only for result 0. The owner may already have been
    // detached by ResetCmdSocketPointer, hence the test.
    if (CFileManagerOwner* owner = m_owner) owner->UpdateUpOkFlag(entry->userFileNo, 1);
  }
  entry->error = reply.ret;
  // The data manager deletes the entry.
  manager->OnRecive(key, CFileDataManager::kEventFileCloseReply);
}

void CUFRServiceSocket::OnSendTimeout(unsigned char* data) {
  // The frame handed back is the one that was queued, so its header still names the key and the
  // kind of request.
  const UFR_PKT_HEAD head = HeadOf(data);
  CALLBACK_DATA* entry = nullptr;
  if (m_pending.Select(head.key, entry) != 0) return;
  CSysLog::Instance()->SysLog(
      kDebug, "%s(%d).. UFR SendTimeout Error.. Parent CallBackID=%d, FileNo=%d, MessageType=%0x02", __func__,
      __LINE__, entry->callId, static_cast<int>(entry->userFileNo), head.code);
  const std::shared_ptr<CFileDataManager> manager = entry->owner.lock();
  if (!manager) return;
  manager->GetFileInfo()->nodeRequest = 0;
  // Other kinds of request have no event to answer with.
  if (head.code != UFR_OPEN && head.code != UFR_CLOSE) return;
  entry->error = EngineResult::kLinkDown;
  manager->OnRecive(head.key, head.code == UFR_OPEN ? CFileDataManager::kEventFileOpenReply
                                                    : CFileDataManager::kEventFileCloseReply);
}
