/*
 * Serves a file's blocks to one peer over a data connection. Once connected, it takes one packet
 * at a time: header, body, ProcessCommand, then the next header, unless too many reply bytes are
 * queued, in which case OnSend resumes the receiving. Blocks and bitmaps come from the gift
 * manager through a shared link that may already have lost its manager. An idle timer closes a
 * connection on which nothing useful moves.
 */
#include "CGiftDataSocket.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "CGiftManager.h"
#include "CSysLog.h"
#include "CUtility.h"
#include "EngineResult.h"
#include "GiftPacket.h"

namespace {

constexpr int kDebug = CSysLog::LOG_DEBUG;

// The packet of a record of this side: key 0, the given body length and its check.
template <typename Record>
std::vector<char> Packet(Record& record, uint16_t code, uint32_t bodyLength) {
  record.head.Set(kDrdVersion, code, 0, bodyLength);
  std::vector<char> packet(kPacketHeaderSize + bodyLength);
  // Only the fixed record is copied; bytes beyond it stay zero until the caller writes its data
  // there.
  std::memcpy(packet.data(), &record, std::min<std::size_t>(sizeof record, packet.size()));
  return packet;
}

}  // namespace

CGiftDataSocket::CGiftDataSocket(std::shared_ptr<CGiftManagerLink> link, unsigned int socketId,
                                 unsigned int mode, unsigned int reverseKey,
                                 std::chrono::milliseconds idleLimit)
    : CDrdDataSocket(socketId, mode),
      m_link(std::move(link)),
      m_reverseKey(reverseKey),
      m_idleLimit(idleLimit),
      m_idleTimer(GetSocket().get_executor()) {}

// The link is copied under the socket's own mutex, which is released before the link's mutex is
// taken, so ResetParentPointer never waits for a running action. Without a manager the action is
// skipped, and callers must set their results to a failure or empty value beforehand.
template <typename Action>
void CGiftDataSocket::WithManager(Action&& action) {
  std::shared_ptr<CGiftManagerLink> link;
  {
    std::lock_guard lock(m_linkMutex);
    link = m_link;
  }
  if (!link) return;
  std::lock_guard lock(link->mutex);
  if (link->manager) action(*link->manager);
}

void CGiftDataSocket::ResetParentPointer() {
  std::lock_guard lock(m_linkMutex);
  m_link.reset();
}

void CGiftDataSocket::OnConnect(const boost::system::error_code& error) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ", "OnConnect", __LINE__);
  if (error) {
    SetError(EngineResult::kLinkDown);
    WithManager([this](CGiftManager& manager) { manager.OnSocketClose(GetSocketID()); });
    return;
  }
  if (m_turnedAway) {
    Stop();
    return;
  }
  SetError(0);
  if (GetMode() == kModeGiftReverse) ReverseConn(m_reverseKey);
  ArmIdleTimer();
  ReceiveNextHeader();
}

void CGiftDataSocket::ArmIdleTimer() {
  // A limit of zero or less turns the idle watch off.
  if (m_idleLimit <= std::chrono::milliseconds::zero()) return;
  m_ackedAtArm = GetBytesAcked();
  m_idleTimer.expires_after(m_idleLimit);
  // The handler holds only a weak reference, so a waiting timer does not keep a dropped socket
  // alive.
  m_idleTimer.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
    const auto self = std::static_pointer_cast<CGiftDataSocket>(weak.lock());
    if (!error && self) self->OnIdleTimer();
  });
}

void CGiftDataSocket::OnIdleTimer() {
  // A packet that came as the timer ran out has started a new wait.
  if (m_idleTimer.expiry() > std::chrono::steady_clock::now()) return;
  const std::optional<uint64_t> acked = GetBytesAcked();
  // Bytes the peer acknowledged since the timer was set count as traffic, so a long reply that is
  // still moving is not cut off. Where no count is available, only useful requests keep the link
  // open.
  if (acked && acked != m_ackedAtArm) {
    ArmIdleTimer();
    return;
  }
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. no traffic with the peer for %lld ms, close", "OnIdleTimer",
                              __LINE__, static_cast<long long>(m_idleLimit.count()));
  Close(true);
}

void CGiftDataSocket::OnClose() {
  m_idleTimer.cancel();
  WithManager([this](CGiftManager& manager) { manager.OnSocketClose(GetSocketID()); });
}

void CGiftDataSocket::OnReceiveBody() {
  // A packet this side cannot use is ignored; only a peer's close or a refusal ends the link. It
  // is no traffic either: a peer sending nothing else is closed at the idle limit.
  const ST_DRD_PKT_HEAD head = Head();
  const bool used = ProcessCommand();
  if (m_closeWhenSent) return;
  if (used && (head.code == DRD_BLOCK_READ || head.code == DRD_BLOCK_OPEN)) ArmIdleTimer();
  ReceiveNextRequest();
}

void CGiftDataSocket::OnSend(const boost::system::error_code&) {
  // A close that was put off until the replies are out happens here, once SendNext has nothing
  // more to send.
  if (!SendNext() && m_closeWhenSent) {
    Close(true);
    return;
  }
  if (m_receivePaused && !m_closeWhenSent) ReceiveNextRequest();
}

void CGiftDataSocket::ReceiveNextRequest() {
  // Stops reading requests while the reply queue is over its limit, so that a peer that asks
  // faster than it receives cannot make the queue grow without end.
  m_receivePaused = SendQueuedBytes() > kMaxQueuedBytes;
  if (!m_receivePaused) ReceiveNextHeader();
}

void CGiftDataSocket::CloseWhenSent() {
  m_closeWhenSent = true;
  // With nothing being sent no OnSend will follow, so the close has to happen now.
  if (IsSendIdle()) Close(true);
}

bool CGiftDataSocket::ProcessCommand() {
  const ST_DRD_PKT_HEAD head = Head();
  // Returning false keeps a packet with a wrong check from restarting the idle timer.
  if (head.check != head.ComputeCheck()) return false;
  switch (head.code) {
    case DRD_REVERSE_CONN_RES:
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. head.code=%d", __func__, __LINE__, head.code);
      ProcessReverseAnswer();
      break;
    case DRD_BLOCK_READ:
      ProcessRead();
      break;
    case DRD_BLOCK_OPEN:
      ProcessOpen();
      break;
    default:
      ReadBlockResp(EngineResult::kBlockNotAtPeer, nullptr, 0);
      CloseWhenSent();
      break;
  }
  return true;
}

void CGiftDataSocket::ProcessReverseAnswer() {
  ST_GIFT_REVERSE_CONN_RES answer{};
  // A record that cannot be read counts as a refusal, just like a nonzero result.
  if (ReadRecord(answer) && answer.result == 0) return;
  SetError(EngineResult::kReverseRefused);
  CloseWhenSent();
}

void CGiftDataSocket::ProcessRead() {
  ST_GIFT_READ_REQ request{};
  bool read = false;
  unsigned int n = 0;
  // Cleared so that bytes of an earlier block cannot go out with this reply.
  std::fill(m_blockBuffer.begin(), m_blockBuffer.end(), 0);
  if (ReadRecord(request)) {
    WithManager([&](CGiftManager& manager) {
      read = manager.ReadResource(m_fileNo, request.offset, request.size, m_blockBuffer.data(), n);
    });
  }
  if (read) {
    ReadBlockResp(0, m_blockBuffer.data(), n);
    return;
  }
  ReadBlockResp(EngineResult::kBlockNotAtPeer, nullptr, 0);
  // After a failed read the peer also gets the bitmap, which shows it what this side holds.
  ReportMyBitMap();
}

// The open's body does not name the file this side serves: the connection's file number is
// what the reads and the bitmap use.
void CGiftDataSocket::ProcessOpen() {
  m_fileNo = 0;
  bool available = false;
  WithManager([&](CGiftManager& manager) { available = manager.IsExistFileNo(m_fileNo); });
  // The bitmap goes out before the open's answer, also when the file is not available.
  ReportMyBitMap();
  FileTransResp(available ? 0 : EngineResult::kFileNotAtPeer);
  if (!available) CloseWhenSent();
}

bool CGiftDataSocket::ReadBlockResp(int result, const unsigned char* data, unsigned int n) {
  // An error reply carries no data, so the body length, data_length and the copied bytes agree
  // even if the caller passed a count.
  if (!data || result != 0) n = 0;
  ST_DRD_BLOCK_READ_RES reply{};
  reply.error = result;
  reply.data_length = n;
  std::vector<char> packet = Packet(reply, DRD_BLOCK_READ_RES, BodyLength<ST_DRD_BLOCK_READ_RES>() + n);
  if (n > 0) std::memcpy(packet.data() + sizeof reply, data, n);
  return Send(std::move(packet));
}

bool CGiftDataSocket::FileTransResp(int result) {
  ST_GIFT_OPEN_RES reply{};
  reply.result = result;
  reply.id = static_cast<uint32_t>(CUtility::GetCallbackID());
  return Send(Packet(reply, DRD_BLOCK_OPEN_RES, BodyLength<ST_GIFT_OPEN_RES>()));
}

bool CGiftDataSocket::ReportMyBitMap() {
  std::vector<unsigned char> bitmap(kMaxBitmapBytes);
  unsigned short count = 0;
  // If the manager is gone, count stays 0 and a bitmap record without any bytes is sent.
  WithManager([&](CGiftManager& manager) { manager.ReadBitmapInfo(m_fileNo, bitmap.data(), count); });
  ST_DRD_BITMAP record{};
  record.count = count;
  std::vector<char> packet = Packet(record, DRD_BITMAP, BodyLength<ST_DRD_BITMAP>() + count);
  std::memcpy(packet.data() + sizeof record, bitmap.data(), count);
  return Send(std::move(packet));
}

bool CGiftDataSocket::ReverseConn(unsigned int key) {
  ST_GIFT_REVERSE_CONN record{};
  record.reverse_key = key;
  return Send(Packet(record, DRD_REVERSE_CONN, BodyLength<ST_GIFT_REVERSE_CONN>()));
}
