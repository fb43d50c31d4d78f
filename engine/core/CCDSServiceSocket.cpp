/*
 * Keeps one shared connection to a node directory service and uses it to ask which nodes hold a
 * file. Each new connection first sends a registration record, and only its acknowledgement sets
 * m_state to 1, which RequestNodeList needs before it sends. Replies and send time-outs both come
 * back through m_pending, where the file number leads to the waiting file manager. The nodeRequest
 * mark on the file limits it to one outstanding request, and a reply, a time-out or a failed send
 * clears it.
 */
#include "CCDSServiceSocket.h"

#include <cstring>
#include <memory>

#include "ByteCoding.h"
#include "CCDSFileDataManager.h"
#include "CSysLog.h"
#include "CdsPacket.h"
#include "EngineResult.h"

namespace {
constexpr int kDebug = CSysLog::LOG_DEBUG;
}

CCDSServiceSocket* CCDSServiceSocket::s_instance = nullptr;
std::mutex CCDSServiceSocket::m_mutexOfCDSInstance;

CCDSServiceSocket* CCDSServiceSocket::Instance() {
  // The lock covers both the test and the creation, so two threads calling at once cannot each
  // build an instance.
  std::lock_guard lock(m_mutexOfCDSInstance);
  if (!s_instance) s_instance = new CCDSServiceSocket();
  return s_instance;
}

void CCDSServiceSocket::ResetInstance() {
  // The destructor, and with it Stop, runs while this lock is held. Nothing it calls on this
  // thread may call Instance(), because std::mutex is not recursive.
  std::lock_guard lock(m_mutexOfCDSInstance);
  delete s_instance;
  s_instance = nullptr;
}

CCDSServiceSocket::CCDSServiceSocket(std::chrono::milliseconds reconnectInterval)
    : CServiceSocket(reconnectInterval) {}

CCDSServiceSocket::~CCDSServiceSocket() {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ", "~CCDSServiceSocket", __LINE__);
  // Stop is called here because the base class destructor runs only after m_pending has been
  // destroyed.
  Stop();
  m_pending.Clear();
}

bool CCDSServiceSocket::Create(const char* host, unsigned short port, unsigned int recvBufSize) {
  if (m_state == 1) return false;
  // Kept for GetProtocolSize, which must judge record lengths against the same size that the
  // socket is given.
  m_recvBufSize = recvBufSize;
  SetRecvBufSize(recvBufSize);
  if (!CreateSendMemPool(kSendBufferSize, kSendBufferCount)) return false;
  return Start(host, port);
}

unsigned int CCDSServiceSocket::GetMinimumProtocolSize() { return kCdsHeaderSize; }

unsigned int CCDSServiceSocket::GetProtocolSize(unsigned char* data) {
  const CDS_PKT_HEAD head = CdsHeadOf(data);
  const unsigned int capacity = m_recvBufSize;
  // The overhead is subtracted from the capacity instead of added to the length, since a length of
  // 0xFFFFFFFF plus the header size would wrap to a small number and pass. The first test keeps
  // the subtraction itself from wrapping. A record that cannot fit yields 0.
  if (capacity < kCdsHeaderSize + kCdsCrcSize || head.length > capacity - kCdsHeaderSize - kCdsCrcSize)
    return 0;
  return kCdsHeaderSize + head.length + kCdsCrcSize;
}

void CCDSServiceSocket::OnConnect() {
  // Until this connection's registration is accepted, no node request may be sent.
  m_state = 0;
  RequestConnect();
}

void CCDSServiceSocket::OnClose() { m_state = 0; }

bool CCDSServiceSocket::RequestConnect() {
  cdsAGT2NDC_REQ_AGENT_INFO body{};
  body.agent_no = m_agentNo;
  body.value = kRegistrationValue;
  body.agent_no_again = m_agentNo;
  const std::vector<unsigned char> record = MakeCdsRecord(CDS_AGT2NDC_REQ_AGENT_INFO, body);
  return SendCommand(record.data(), static_cast<unsigned int>(record.size()), kSendLimitMs);
}

int CCDSServiceSocket::RequestNodeList(CFileInfo& fileInfo, unsigned int speed) {
  // A request already under way counts as success, and no second record is sent.
  if (fileInfo.nodeRequest) return 1;
  if (m_state != 1 || !fileInfo.fileOpen) return 0;
  // Marked before sending, because a reply or time-out may clear the mark while SendCommand is
  // still running. Setting it afterwards would leave the file marked with nothing outstanding.
  fileInfo.nodeRequest = 1;

  const unsigned long long fileNo = fileInfo.storageFileNo;
  const unsigned long long size = fileInfo.GetFileSize();
  cdsAGT2NDC_REQ_NODE_LIST body{};
  body.file_no = static_cast<uint32_t>(fileNo);
  // The 64-bit size travels as two halves: 5368709120 bytes (0x140000000) gives size_high 1 and
  // size_low 1073741824.
  body.size_high = static_cast<uint32_t>(size >> 32);
  body.size_low = static_cast<uint32_t>(size);
  body.speed = speed != 0 ? speed : fileInfo.lastRequestSpeed;
  body.last_block = CdsLastBlock(size);
  body.agent_no = m_agentNo;
  body.agent_id = m_agentId;
  body.two = 2;
  const std::vector<unsigned char> record =
      MakeCdsRecord(kCdsNodeListTypeTag << 16 | CDS_AGT2NDC_REQ_NODE_LIST, body);
  const bool sent = SendCommand(record.data(), static_cast<unsigned int>(record.size()), kSendLimitMs);
  // A sent request keeps the mark, unless its send time-out has already cleared it.
  if (!sent) fileInfo.nodeRequest = 0;
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CDS Node Request.. FileNo=%llu, SendRet=%d", __func__,
                              __LINE__, fileNo, sent ? 1 : 0);
  return sent ? 1 : 0;
}

void CCDSServiceSocket::OnReceive(unsigned char* data, unsigned int length) {
  if (length < kCdsHeaderSize) return;
  const CDS_PKT_HEAD head = CdsHeadOf(data);
  // The length comparison comes first so that the CRC is computed only over a record whose stated
  // length matches the bytes received.
  if (length != kCdsHeaderSize + head.length + kCdsCrcSize || head.version != kCdsVersion ||
      head.check != head.ComputeCheck() || !CdsCrcMatches(data, head.length)) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. record dropped(type=%u, size=%u)", __func__, __LINE__,
                                head.type, length);
    return;
  }
  const unsigned char* body = data + kCdsHeaderSize;
  switch (head.MessageType()) {
    case CDS_NDC2AGT_ACK_AGENT_INFO:
    case CDS_NDC2AGT_ACK_AGENT_INFO_DRR: {
      if (head.length < sizeof(uint32_t)) return;
      // The id is stored before the state changes, as RequestNodeList puts it in its record once
      // m_state is 1.
      m_agentId = GetFixed<uint32_t>(body);
      m_state = 1;
      CSysLog::Instance()->SysLog(
          kDebug,
          head.MessageType() == CDS_NDC2AGT_ACK_AGENT_INFO
              ? "%s(%d)..  CDSService socket Connection Create..CDS_NDC2AGT_ACK_AGENT_INFO"
              : "%s(%d)..  CDSService socket Connection "
                "Create..CDS_NDC2AGT_ACK_AGENT_INFO_DRR",
          __func__, __LINE__);
      break;
    }
    case CDS_NDC2AGT_ACK_NODE_LIST:
      ReceiveNodeList(body, head.length);
      break;
    default:
      break;
  }
}

// The pending entry leaves the list here (the manager's node response would delete it), so that
// no other thread can free it while it is read.
void CCDSServiceSocket::ReceiveNodeList(const unsigned char* body, uint32_t length) {
  if (length < sizeof(cdsNDC2AGT_ACK_NODE_LIST_DATA)) return;
  const unsigned int fileNo = GetFixed<uint32_t>(body);
  const std::unique_ptr<CALLBACK_DATA> entry = m_pending.Take(fileNo);
  // A repeated reply ends here, since the first one already took the entry.
  if (!entry) return;
  // The entry's owner is locked into a shared_ptr, which keeps the manager alive until this method
  // returns. A manager that is gone or of another type gives null.
  const std::shared_ptr<CCDSFileDataManager> manager =
      std::dynamic_pointer_cast<CCDSFileDataManager>(entry->owner.lock());
  if (!manager || manager->IsStopped() || manager->IsClosed()) return;
  // The nodes are stored and the mark cleared before the event is raised, so its handler sees the
  // new list and can request again.
  manager->SetNodeInfo(CdsNodeEntries(body, length));
  manager->GetFileInfo()->nodeRequest = 0;
  manager->OnRecive(fileNo, CFileDataManager::kEventNodeReply);
}

void CCDSServiceSocket::OnSendTimeout(unsigned char* data) {
  const CDS_PKT_HEAD head = CdsHeadOf(data);
  // The lookup key is the first four bytes of the unsent record's body. A shorter body gives 0,
  // which skips the lookup.
  const unsigned int key = head.length >= sizeof(uint32_t) ? GetFixed<uint32_t>(data, kCdsHeaderSize) : 0;
  const std::unique_ptr<CALLBACK_DATA> entry = key == 0 ? nullptr : m_pending.Take(key);
  if (!entry) return;
  CSysLog::Instance()->SysLog(
      kDebug, "%s(%d).. CDS SendTimeout Error.. Parent CallBackID=%d, FileNo=%d, MessageType=%0x02", __func__,
      __LINE__, entry->callId, key, head.MessageType());
  if (const std::shared_ptr<CFileDataManager> manager = entry->owner.lock()) {
    // Cleared before the error is reported, so that a retry made in response is not taken for a
    // request still under way.
    manager->GetFileInfo()->nodeRequest = 0;
    manager->NotifyErrorMsg(entry->callId, EngineResult::kNoReply);
  }
}
