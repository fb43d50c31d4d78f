/*
 * Speaks the client side of a packet link to a DRD server: requests are fixed-layout records with
 * a head in front, and incoming packets are checked in OnReceive and passed on by their code. A
 * transport connection alone is not enough, because the state becomes kLinked only after the
 * server accepts the connect request sent from OnConnect. Node requests carry a key that the reply
 * brings back, and the key finds the waiting entry in m_pending. Such an entry is completed either
 * by the reply or by the timer, and both paths clear the file's nodeRequest flag and raise the
 * same event on its data manager.
 */
#include "CDRDServiceSocket.h"

#include <arpa/inet.h>

#include <cstring>
#include <exception>

#include "ByteCoding.h"
#include "CGiftManager.h"
#include "CPlxFileDataManager.h"
#include "CSysLog.h"
#include "CUtility.h"
#include "EngineResult.h"
#include "PacketText.h"

namespace {

constexpr int kDebug = CSysLog::LOG_DEBUG;

ST_DRD_PKT_HEAD HeadOf(const unsigned char* data) { return GetFixed<ST_DRD_PKT_HEAD>(data); }

// Copies the record at the start of the packet; false when the packet is shorter.
template <typename Record>
bool ReadRecord(const unsigned char* data, unsigned int length, Record& record) {
  // A longer packet is accepted, since variable data may follow the record; the caller reads that
  // part itself.
  if (length < sizeof record) return false;
  record = GetFixed<Record>(data);
  return true;
}

template <typename Record>
void SetHead(Record& record, uint16_t code, uint32_t key = 0) {
  // The length in a head counts only the bytes after the head. This form suits records without
  // trailing data; requests with a variable part set their head by hand from the packet size.
  record.head.Set(kDrdVersion, code, key, static_cast<uint32_t>(sizeof record - kPacketHeaderSize));
}

}  // namespace

CDRDServiceSocket* CDRDServiceSocket::s_instance = nullptr;
std::mutex CDRDServiceSocket::s_instanceMutex;

CDRDServiceSocket* CDRDServiceSocket::Instance() {
  std::lock_guard lock(s_instanceMutex);
  if (!s_instance) s_instance = new CDRDServiceSocket();
  return s_instance;
}

// Pointers handed out earlier by Instance() dangle after this call. The destructor runs with the
// mutex held, so nothing it waits for may call Instance().
void CDRDServiceSocket::ResetInstance() {
  std::lock_guard lock(s_instanceMutex);
  delete s_instance;
  s_instance = nullptr;
}

CDRDServiceSocket::CDRDServiceSocket() { m_pendingTimer.start(kPendingTimerId, kPendingTimerPeriodMs, this); }

CDRDServiceSocket::~CDRDServiceSocket() {
  // The timer is stopped and joined first, because OnTimer walks m_pending, which is cleared
  // below.
  m_pendingTimer.stop();
  m_pendingTimer.join();
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ", "~CDRDServiceSocket", __LINE__);
  Stop();
  m_pending.Clear();
}

bool CDRDServiceSocket::Create(const std::u16string& name, const char* host, unsigned short port,
                               unsigned int recvBufSize, CGiftManager* giftManager) {
  if (IsLinked() || !giftManager) return false;
  m_giftManager = giftManager;
  // The name and buffer size must be in place before Start, since OnConnect sends the name and
  // GetProtocolSize checks against the size.
  m_name = name;
  m_recvBufSize = recvBufSize;
  SetRecvBufSize(recvBufSize);
  if (!CreateSendMemPool(kSendBufferSize, kSendBufferCount)) return false;
  return Start(host, port);
}

unsigned int CDRDServiceSocket::GetMinimumProtocolSize() { return kPacketHeaderSize; }

unsigned int CDRDServiceSocket::GetProtocolSize(unsigned char* data) {
  const ST_DRD_PKT_HEAD head = HeadOf(data);
  // The limit is subtracted from the buffer size instead of adding the header to head.length,
  // because that sum could wrap for a huge length. The first test keeps the subtraction itself
  // from wrapping. A packet that cannot fit the receive buffer yields 0.
  if (m_recvBufSize < kPacketHeaderSize || head.length > m_recvBufSize - kPacketHeaderSize) return 0;
  return kPacketHeaderSize + head.length;
}

bool CDRDServiceSocket::SendRecord(const void* record, unsigned int length) {
  return SendCommand(static_cast<const unsigned char*>(record), length, kSendLimitMs);
}

void CDRDServiceSocket::OnConnect() {
  m_linkState = kNotLinked;
  RequestConnect(m_name);
}

void CDRDServiceSocket::OnClose() {
  m_linkState = kNotLinked;
  m_reports.Clear();  // a new link is told everything again
}

void CDRDServiceSocket::OnSendTimeout(unsigned char*) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. DRD SendTimeout Error..", __func__, __LINE__);
}

bool CDRDServiceSocket::RequestConnect(const std::u16string& name) {
  ST_DRD_CONNECT_REQ request{};
  SetHead(request, DRD_CONNECT);
  in_addr own{};
  // s_addr is already in network byte order. If the local IP is not a dotted IPv4 address, 0 is
  // sent.
  request.address = inet_pton(AF_INET, CUtility::GetLocalIP().c_str(), &own) == 1 ? own.s_addr : 0;
  if (CGiftManager* gift = m_giftManager) request.port = gift->GetLocalPort();
  PutWideText(request.name, name);
  return SendRecord(&request, sizeof request);
}

bool CDRDServiceSocket::RequestDisConnect() {
  ST_DRD_DISCONNECT_REQ request{};
  SetHead(request, DRD_DISCONNECT);
  return SendRecord(&request, sizeof request);
}

bool CDRDServiceSocket::RequestNodeList(unsigned int key, CFileInfo& fileInfo,
                                        TList<ST_DRD_CMD_E2D_BLACKNODE_INFO>& blackList) {
  // A request is already under way for this file, so the call counts as success and leaves
  // blackList untouched.
  if (fileInfo.nodeRequest) return true;
  if (!IsLinked() || !fileInfo.fileOpen) return false;
  // Set before sending, because the reply may be handled before SendRecord returns; setting it
  // afterwards could overwrite the reply's reset and block later requests.
  fileInfo.nodeRequest = 1;

  // Room for the fixed record comes first and is filled in once the number of entries is known.
  // With 3 entries the packet is the record plus 3 entry sizes, and blackCount is 3.
  std::vector<unsigned char> packet(sizeof(ST_DRD_NODE_REQ));
  unsigned int count = 0;
  while (count < kMaxBlackEntries) {
    const std::unique_ptr<ST_DRD_CMD_E2D_BLACKNODE_INFO> entry = blackList.pop_front();
    if (!entry) break;
    const auto* bytes = reinterpret_cast<const unsigned char*>(entry.get());
    packet.insert(packet.end(), bytes, bytes + sizeof *entry);
    ++count;
  }
  blackList.clear();  // what does not fit one request is not kept either
  ST_DRD_NODE_REQ request{};
  request.head.Set(kDrdVersion, DRD_NODE_REQUEST, key,
                   static_cast<uint32_t>(packet.size() - kPacketHeaderSize));
  request.storageFileNo = fileInfo.storageFileNo;
  request.usedBlockCount = fileInfo.GetUsedBlockCount();
  request.blackCount = count;
  PutFixed(packet, 0, request);

  const bool sent = SendRecord(packet.data(), static_cast<unsigned int>(packet.size()));
  // Without this reset, later calls would return true at the top and never send.
  if (!sent) fileInfo.nodeRequest = 0;
  CSysLog::Instance()->SysLog(
      kDebug, "%s(%d).. DRD Node Request.. CallBackID=%d, FileNo=%llu, UseBlockCnt=%d, SendRet=%d", __func__,
      __LINE__, key, fileInfo.storageFileNo.load(), request.usedBlockCount, sent ? 1 : 0);
  return sent;
}

bool CDRDServiceSocket::RequestReverseConn(const ST_DRD_IP_INFO& target, const ST_DRD_IP_INFO& own,
                                           unsigned int reverseId, unsigned long long storageFileNo) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d)..", __func__, __LINE__);
  if (!IsLinked()) return false;
  ST_DRD_REVERSE_REQ request{};
  SetHead(request, DRD_REVERSE_REQUEST);
  request.target = target;
  request.own = own;
  request.reverseId = reverseId;
  request.storageFileNo = storageFileNo;
  return SendRecord(&request, sizeof request);
}

bool CDRDServiceSocket::ReportAddFileInfo(unsigned long long storageFileNo, unsigned long long size,
                                          unsigned int blockCount) {
  if (!IsLinked()) return false;
  ST_DRD_ADD_FILE_INFO report{};
  SetHead(report, DRD_ADD_FILE_INFO);
  report.storageFileNo = storageFileNo;
  report.size = size;
  report.blockCount = blockCount;
  return SendRecord(&report, sizeof report);
}

bool CDRDServiceSocket::ReportMyStatus() {
  ST_DRD_MY_STATUS report{};
  SetHead(report, DRD_MY_STATUS);
  return SendRecord(&report, sizeof report);
}

bool CDRDServiceSocket::ReportTimeoutNode(const std::vector<unsigned int>& addresses) {
  constexpr std::size_t kTrailer = 16;
  // The whole packet must fit one send buffer. A list that is too long is refused outright, not
  // split or cut.
  const std::size_t room = (kSendBufferSize - sizeof(ST_DRD_TIMEOUT_NODES) - kTrailer) / sizeof(uint32_t);
  if (addresses.size() > room) return false;
  // The vector starts zeroed, and the 16 trailer bytes stay zero. Three addresses give 12 + 16 =
  // 28 bytes after the record.
  std::vector<unsigned char> packet(sizeof(ST_DRD_TIMEOUT_NODES) + addresses.size() * sizeof(uint32_t) +
                                    kTrailer);
  ST_DRD_TIMEOUT_NODES report{};
  report.head.Set(kDrdVersion, DRD_TIMEOUT_NODES, 0,
                  static_cast<uint32_t>(packet.size() - kPacketHeaderSize));
  report.count = static_cast<uint32_t>(addresses.size());
  PutFixed(packet, 0, report);
  // An empty vector may return a null data pointer, which memcpy must not get even for zero bytes.
  // The report is still sent with count 0.
  if (!addresses.empty())
    std::memcpy(packet.data() + sizeof report, addresses.data(), addresses.size() * sizeof(uint32_t));
  return SendRecord(packet.data(), static_cast<unsigned int>(packet.size()));
}

void CDRDServiceSocket::OnReceive(unsigned char* data, unsigned int length) {
  if (length < kPacketHeaderSize) return;
  const ST_DRD_PKT_HEAD head = HeadOf(data);
  // The length must match exactly, so a packet with missing or surplus bytes is dropped without an
  // answer.
  if (head.check != head.ComputeCheck() || length != kPacketHeaderSize + head.length) return;
  switch (head.code) {
    case DRD_REVERSE_PUSH:
      ReceiveReversePush(data, length);
      break;
    case DRD_CONNECT_RES:
      ReceiveConnectReply(data, length);
      break;
    case DRD_NODE_RES:
      ReceiveNodeReply(data, length);
      break;
    case DRD_REVERSE_PUSH_RES:
      CSysLog::Instance()->SysLog(kDebug, "%s(%d)..", __func__, __LINE__);
      break;
    default:
      break;
  }
}

void CDRDServiceSocket::ReceiveReversePush(const unsigned char* data, unsigned int length) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d)..", __func__, __LINE__);
  ST_DRD_REVERSE_PUSH push;
  if (!ReadRecord(data, length, push)) return;
  ST_DRD_REVERSE_PUSH_RES answer{};
  SetHead(answer, DRD_REVERSE_PUSH_RES);
  // This acknowledges the push only; it is sent before ReverseConn is called and says nothing
  // about how that turns out.
  answer.result = 0;
  SendRecord(&answer, sizeof answer);
  if (CGiftManager* gift = m_giftManager) gift->ReverseConn(push.requester, static_cast<int>(push.reverseId));
}

void CDRDServiceSocket::ReceiveConnectReply(const unsigned char* data, unsigned int length) {
  ST_DRD_CONNECT_RES reply;
  if (!ReadRecord(data, length, reply)) return;
  if (reply.result != 0) {
    m_linkState = kRefused;
    return;
  }
  // Stored before the state changes, so the values are in place when the link counts as up. A
  // refusal leaves the old ones as they were.
  m_connectValues[0] = reply.value1;
  m_connectValues[1] = reply.value2;
  m_connectValues[2] = reply.value3;
  m_linkState = kLinked;
}

// The nodes go to the file's data manager, which then finishes the entry (event 4). A node count
// larger than the reply carries is cut to what it carries.
void CDRDServiceSocket::ReceiveNodeReply(const unsigned char* data, unsigned int length) {
  ST_DRD_NODE_RES reply;
  if (!ReadRecord(data, length, reply)) return;
  const unsigned int key = reply.head.key;
  std::shared_ptr<CFileDataManager> manager;
  // The entry holds only a weak reference to its owner. Locking it here keeps the manager alive
  // for the work below, which is done outside the callback. A closed manager is treated like one
  // that is gone.
  const bool pending = m_pending.Apply(key, [&](CALLBACK_DATA& entry) {
    manager = entry.owner.lock();
    if (manager && !manager->IsClosed())
      entry.error = reply.result;
    else
      manager.reset();
  });
  if (!pending) return;
  if (!manager) {
    m_pending.Delete(key);
    return;
  }
  if (reply.result == 0) {
    const unsigned int carried =
        static_cast<unsigned int>((length - sizeof reply) / sizeof(ST_DRD_NODE_INFO));
    // If the reply claims 10 nodes but has bytes for 4, carried is 4 and 4 nodes are copied. An
    // incomplete node at the end is lost in the division.
    const unsigned int count = std::min<unsigned int>(reply.count, carried);
    std::vector<ST_DRD_NODE_INFO> nodes(count);
    if (count > 0) std::memcpy(nodes.data(), data + sizeof reply, count * sizeof(ST_DRD_NODE_INFO));
    // Other kinds of manager get no nodes but still receive the event, as they do when the result
    // is an error.
    if (auto peers = std::dynamic_pointer_cast<CPlxFileDataManager>(manager)) peers->AddNodes(nodes);
  }
  // Cleared before the event, so that a new node request made from the handler keeps its own flag.
  manager->GetFileInfo()->nodeRequest = 0;
  manager->OnRecive(key, CFileDataManager::kEventNodeReply);
}

// Entries of closed files are dropped; entries past their time-out are finished with -916.
void CDRDServiceSocket::OnTimer(unsigned int) {
  struct Due {
    unsigned int key;
    std::shared_ptr<CFileDataManager> manager;  // null: the file is gone or closing
  };
  // Due entries are collected first and handled after the walk, because deleting or finishing them
  // inside ForEach could change the table while it is being walked.
  std::vector<Due> due;
  const auto now = std::chrono::steady_clock::now();
  m_pending.ForEach([&](unsigned int key, CALLBACK_DATA& entry) {
    std::shared_ptr<CFileDataManager> manager = entry.owner.lock();
    if (!manager || manager->IsClosed()) {
      due.push_back({key, nullptr});
      return;
    }
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - entry.created);
    // The age is cut to whole seconds: with a time-out of 30, an entry aged 29.9 s counts as 29
    // and waits for a later tick.
    if (age.count() < entry.timeoutSeconds) return;
    // Written into the entry before the event is raised, so the handler can tell a time-out from a
    // server reply.
    entry.error = EngineResult::kNoReply;
    due.push_back({key, std::move(manager)});
  });
  for (const Due& entry : due) {
    // Caught per entry, so a failure in one file's handler does not keep the remaining entries
    // from being processed.
    try {
      if (!entry.manager) {
        CSysLog::Instance()->SysLog(
            kDebug, "%s(%d).. Not found FileDataManger Pointer.. Because there is a closed file..", __func__,
            __LINE__);
        m_pending.Delete(entry.key);
        continue;
      }
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. DRD RequestMessage Timeout Error.. FileNo=%llu", __func__,
                                  __LINE__, entry.manager->GetFileInfo()->userFileNo.load());
      entry.manager->GetFileInfo()->nodeRequest = 0;
      entry.manager->OnRecive(entry.key, CFileDataManager::kEventNodeReply);
    } catch (const std::exception&) {
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. execption..", __func__, __LINE__);
      // The entry is removed after a failure; otherwise it could come up as due again on the next
      // tick.
      m_pending.Delete(entry.key);
    }
  }
}
