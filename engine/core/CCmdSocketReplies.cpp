// The command server's replies: the metadata client's and the file manager's results turned
// into command-channel packets, the listing state that defers the cache reset, and the session
// refresh's outcome.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ApiPacket.h"
#include "ByteCoding.h"
#include "CCmdConnection.h"
#include "CCmdSocket.h"
#include "CSysLog.h"
#include "CUtility.h"
#include "CmdTrace.h"
#include "EngineResult.h"

namespace {

constexpr int kDebug = CSysLog::LOG_DEBUG;
// The longest body one packet can carry behind its header. DBMangerResponse limits a listing
// page's entry count by it.
constexpr std::size_t kMaxReplyBody = kApiMaxPacket - kPacketHeaderSize;

// The API reply of each metadata reply code, and its body: fixed, or a listing page.
struct ReplyShape {
  uint16_t apiCode = 0;  // 0: nothing is sent
  uint32_t attrlen = 4;
  uint32_t entrySize = 0;  // listings: bytes per entry after the 12 fixed bytes
};

// The request code matters only for UDM_FILUPD, since a move and a rename share that metadata code
// and the reply alone cannot tell them apart. A reply code without a case gives apiCode 0, which
// DBMangerResponse takes as nothing to send.
ReplyShape ShapeOf(uint16_t udmReplyCode, uint16_t requestCode) {
  switch (udmReplyCode) {
    case UdmReplyCode(UDM_NEGOTI):
      return {API_NEGOTI_RES, 12};
    case UdmReplyCode(UDM_FILSEL):
      // For a listing the 12 is the body without entries: result, count and more flag, 4 bytes
      // each. DBMangerResponse replaces it once it knows how many entries fit.
      return {API_FILSEL_RES, 12, sizeof(UDM_FILEINFO_ITEM_NEW)};
    case UdmReplyCode(UDM_FILINS):
      return {API_FILINS_RES, 4 + sizeof(UDM_FILEINFO_ITEM_NEW)};
    case UdmReplyCode(UDM_FILDEL):
    case UdmReplyCode(UDM_FILDEL_REV1):
      return {API_FILDEL_RES};
    case UdmReplyCode(UDM_FILUPD):
      return {requestCode == API_FILMOV_REQ ? API_FILMOV_RES : API_FILRNM_RES};
    case UdmReplyCode(UDM_FSUSED):
      // 4 bytes of result, then two 8-byte sizes, read at offsets 20 and 28 in ReplyDetail.
      return {API_FSUSED_RES, 20};
    case UdmReplyCode(UDM_TICUPD):
      return {API_LOGOUT_RES};
    case UdmReplyCode(UDM_UPDMTM):
      return {API_FILMTM_RES};
    case UdmReplyCode(UDM_FILDST):
      return {API_FILDST_RES};
    case UdmReplyCode(UDM_RCLSEL):
      return {API_RCLSEL_RES, 12, sizeof(UDM_FILEINFO_ITEM_DEL)};
    case UdmReplyCode(UDM_RCLDEL):
      return {API_RCLDST_RES};
    case UdmReplyCode(UDM_RCLEMT):
      return {API_RCLEMT_RES};
    case UdmReplyCode(UDM_RCLRCV):
      return {API_RCLRCV_RES};
    case UdmReplyCode(UDM_MAKPTH):
      return {API_MAKPTH_RES, 12};
    default:
      return {};
  }
}

// The detail part of a reply's trace line.
std::string ReplyDetail(const std::vector<uint8_t>& reply) {
  const API_PKT head = GetFixedPrefix<API_PKT>(reply.data(), reply.size(), 0);
  const int ret = GetFixedPrefix<int32_t>(reply.data(), reply.size(), 16);
  switch (head.code) {
    case API_NEGOTI_RES:
      return Format(
          "[ret=%d][p_no=%llu]", ret,
          static_cast<unsigned long long>(GetFixedPrefix<uint64_t>(reply.data(), reply.size(), 20)));
    case API_FILSEL_RES:
    case API_RCLSEL_RES:
      return Format("[ret=%d][count=%d,more=%d]", ret,
                    GetFixedPrefix<int32_t>(reply.data(), reply.size(), 20),
                    GetFixedPrefix<int32_t>(reply.data(), reply.size(), 24));
    case API_FILINS_RES: {
      const auto item = GetFixedPrefix<UDM_FILEINFO_ITEM_NEW>(reply.data(), reply.size(), 20);
      return Format("[ret=%d][p_no=%llu,name=%s,type=%d,usr_fileno=%llu,up_ok_flag=%d]", ret,
                    static_cast<unsigned long long>(item.p_no), CUtility::w2a(GetWideText(item.name)).c_str(),
                    static_cast<int>(item.type), static_cast<unsigned long long>(item.usr_fileno),
                    static_cast<int>(item.up_ok_flag));
    }
    case API_FSUSED_RES:
      return Format(
          "[ret=%d][used_size=%llu,capa_size=%llu]", ret,
          static_cast<unsigned long long>(GetFixedPrefix<uint64_t>(reply.data(), reply.size(), 20)),
          static_cast<unsigned long long>(GetFixedPrefix<uint64_t>(reply.data(), reply.size(), 28)));
    case API_FILRED_RES:
      return Format("[ret=%d][data_size=%u]", ret, GetFixedPrefix<uint32_t>(reply.data(), reply.size(), 20));
    default:
      return Format("[ret=%d]", ret);
  }
}

}  // namespace

// Take moves the record out of the pending map, so the first answer to a key wins: a second one,
// or one that comes after the request expired, finds no record and gets -1. Refusals made inside
// the engine come through here too, so they get the same reply layout and the same changes of
// state.
int CCmdSocket::DBMangerResponse(unsigned int key, unsigned char* reply, int length) {
  const std::unique_ptr<_stCmdSockCBData> record = m_pending.Map().Take(key);
  if (!record) return -1;
  if (!reply || length < static_cast<int>(kPacketHeaderSize)) return -1;

  const auto size = static_cast<std::size_t>(length);
  const UDM_PKT_HEAD head = GetFixedPrefix<UDM_PKT_HEAD>(reply, size, 0);
  // The body bytes that may be read: the lesser of what the header claims and what arrived. A
  // header claiming 100 bytes with 40 behind it gives 40.
  const std::size_t available = std::min<std::size_t>(head.length, size - kPacketHeaderSize);
  const int32_t ret = GetFixedPrefix<int32_t>(reply, size, 16);

  if (head.code == UdmReplyCode(UDM_RFRESH)) {
    HandleRefreshReply(*record, ret, GetFixedPrefix<uint32_t>(reply, size, 20));
    return 0;
  }
  ReplyShape shape = ShapeOf(head.code, record->code);
  if (shape.apiCode == 0) return 0;

  if (shape.entrySize) {
    // A listing page: no more entries than the reply holds and a packet can carry.
    const std::size_t room = std::min(available, kMaxReplyBody);
    // The server's count is cut to the whole entries that fit. With room 250 and entries of 100
    // bytes, (250 - 12) / 100 gives 2, so a claimed 5 becomes 2 and a negative count 0. The test
    // for room below 12 keeps the unsigned subtraction from wrapping round.
    const int32_t count =
        std::clamp<int32_t>(GetFixedPrefix<int32_t>(reply, size, 20), 0,
                            room < 12 ? 0 : static_cast<int32_t>((room - 12) / shape.entrySize));
    shape.attrlen = 12 + shape.entrySize * static_cast<uint32_t>(count);
  }
  // Zero-filled because the body received may be shorter than the reply's: a refusal carrying the
  // result alone still becomes a full 12-byte negotiation reply, with p_no 0.
  std::vector<uint8_t> packet(kPacketHeaderSize + shape.attrlen, 0);
  API_PKT apiHead{};
  // The frame's key is the client's callbackid, put there when the request was framed; the pending
  // map's key is a different number and does not go to the client.
  apiHead.SetReply(shape.apiCode, head.key, shape.attrlen);
  PutFixed(packet, 0, apiHead);
  std::memcpy(packet.data() + kPacketHeaderSize, reply + kPacketHeaderSize,
              std::min<std::size_t>(available, shape.attrlen));
  // Overwrites the copied count, so that it agrees with the entries the packet really holds.
  if (shape.entrySize) PutFixed(packet, 20, static_cast<int32_t>((shape.attrlen - 12) / shape.entrySize));

  // Only while not yet negotiated: the refusal of a second negotiation also arrives here and must
  // leave the running session and its stored texts alone. A failed first one forgets the texts
  // ProcessNegotiate stored.
  if (shape.apiCode == API_NEGOTI_RES && !m_negotiated) {
    if (ret == 0) {
      // Before the reply goes out, so that the client's next request finds the channel negotiated.
      m_negotiated = true;
      StartRefreshTimer();
    } else {
      std::lock_guard lock(m_sessionMutex);
      m_snack.clear();
      m_ticket.clear();
    }
  }
  // The more flag is read from the zero-filled packet, not from the reply. A refusal without that
  // field therefore reads as 0 and ends the listing.
  if (shape.apiCode == API_FILSEL_RES)
    AfterListingPage(m_listing, GetFixedPrefix<int32_t>(packet.data(), packet.size(), 24));
  if (shape.apiCode == API_RCLSEL_RES)
    AfterListingPage(m_binListing, GetFixedPrefix<int32_t>(packet.data(), packet.size(), 24));
  return SendReply(*record, packet, "DBMangerResponse", false);
}

// Sends the outcome of an open, close, read or write. The record owns the block buffer lent to the
// file manager, so it is kept until the bytes are copied into the packet and sent.
int CCmdSocket::FileMangerResponse(unsigned int key, int ret, const unsigned char* data,
                                   unsigned long long size) {
  const std::unique_ptr<_stCmdSockCBData> record = m_pending.Map().Take(key);
  if (!record) return -1;
  const uint16_t code = record->code;
  if (code != API_FILOPN_REQ && code != API_FILCLS_REQ && code != API_FILRED_REQ && code != API_FILWRI_REQ) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Invalid FileManager Response Code(%d)",
                                "FileMangerResponse", __LINE__, code);
    return -2;
  }

  uint32_t attrlen = 4;
  uint32_t dataSize = 0;
  if (code == API_FILRED_REQ) {
    // The size counts only for a read that succeeded; a failed one sends no data whatever size
    // says. Past this check the cast to 32 bits loses nothing.
    if (ret == 0 && size > kApiMaxBlock) {
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Make response fail(callbackid=%d, code=%d)",
                                  "FileMangerResponse", __LINE__, static_cast<int>(record->callbackid), code);
      return -3;
    }
    dataSize = ret == 0 ? static_cast<uint32_t>(size) : 0;
    attrlen = 8 + dataSize;
  }
  // The fields first, then a read's bytes appended: a block is copied once, never zeroed first.
  std::vector<uint8_t> packet;
  // Room for the whole packet at once, so that appending the block does not reallocate. A read of
  // 1000 bytes has attrlen 1008: the header and 8 bytes are made here, and the 1000 are appended
  // below.
  packet.reserve(kPacketHeaderSize + attrlen);
  packet.resize(kPacketHeaderSize + attrlen - dataSize);
  API_PKT head{};
  head.SetReply(static_cast<uint16_t>(code - kApiReplyOffset), record->callbackid, attrlen);
  PutFixed(packet, 0, head);
  PutFixed(packet, 16, static_cast<int32_t>(ret));
  if (code == API_FILRED_REQ) {
    PutFixed(packet, 20, dataSize);
    // Without a data pointer the bytes are those in the record's own buffer, the one
    // ProcessFileRequest gave to Read.
    const unsigned char* bytes = data ? data : record->data;
    packet.insert(packet.end(), bytes, bytes + dataSize);
  }
  return SendReply(*record, packet, "FileMangerResponse", true);
}

int CCmdSocket::SendReply(const _stCmdSockCBData& record, const Packet& reply, const char* caller,
                          bool detailedFailure) {
  const API_PKT head = GetFixedPrefix<API_PKT>(reply.data(), reply.size(), 0);
  // Logged before the send, so a reply that cannot be sent still leaves its trace line.
  WriteEncodedLog("%s%s", DescribeHeader(head).c_str(), ReplyDetail(reply).c_str());
  // A failure is a negative errno value, which is why the log below negates it. A record without a
  // connection counts as EBADF.
  const int sent = record.socket ? record.socket->Send(reply.data(), reply.size()) : -EBADF;
  if (sent < 0) {
    const int fd = record.socket ? record.socket->Fd() : -1;
    const int callbackId = static_cast<int>(head.callbackid);
    if (!detailedFailure)
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. socket(%d) send fail(callbackid=%d, code=%d)", caller,
                                  __LINE__, fd, callbackId, head.code);
    else
      CSysLog::Instance()->SysLog(
          kDebug, "%s(%d).. socket(%d) send fail(callbackid=%d, code=%d, send_size=%d, err=%d)", caller,
          __LINE__, fd, callbackId, head.code, static_cast<int>(reply.size()), -sent);
    return -4;
  }
  return sent;
}

// A page with more to follow leaves its listing in progress. A postponed cache reset runs once
// neither listing is in progress, and the exchange lets just one of two threads ending a listing
// carry it out.
void CCmdSocket::AfterListingPage(std::atomic<bool>& inProgress, int more) {
  if (more == 0) inProgress = false;
  if (!m_listing && !m_binListing && m_resetDeferred.exchange(false)) ResetListingCache();
}

void CCmdSocket::ResetListingCache() {
  if (CDatabaseManager* dbm = m_dbm.load()) {
    UDM_PKT_LDBRESET_REQ request{};
    dbm->ResetLocalDB(&request, 0);
  }
}

// A refusal by the server ends in the stop notice; any other failure changes nothing, and the next
// refresh tries again. A success matters only when its time is newer than the stored one.
void CCmdSocket::HandleRefreshReply(const _stCmdSockCBData& record, int ret, uint32_t refreshTime) {
  if (ret == EngineResult::kRefreshRefused) {
    API_PKT_STOP_NOTICE notice{};
    // Callbackid 0, since the notice answers no request of the client.
    notice.head.SetReply(kApiStopNotice, 0, sizeof notice - kPacketHeaderSize);
    const int sent = record.socket
                         ? record.socket->Send(reinterpret_cast<const uint8_t*>(&notice), sizeof notice)
                         : -EBADF;
    if (sent < 0)
      CSysLog::Instance()->SysLog(kDebug,
                                  "%s(%d).. session ended by the server, stop notice not sent(err=%d)",
                                  "HandleRefreshReply", __LINE__, -sent);
    return;
  }
  const uint32_t stored = m_refreshTime;
  // With 100 stored, a reported 100 or 90 changes nothing, while 105 means the cached listings are
  // out of date.
  if (ret != 0 || refreshTime <= stored) return;
  // The first time reported (stored is 0) is only a starting point and resets nothing. Later, a
  // newer time resets the cache at once, or after the last page when a listing is in progress, so
  // that the cache does not change between its pages.
  if (!m_listing && !m_binListing) {
    if (stored > 0) ResetListingCache();
    m_resetDeferred = false;
  } else if (stored > 0) {
    m_resetDeferred = true;
  }
  // Stored even when the reset is postponed, so the same time reported again does not ask for
  // another one.
  m_refreshTime = refreshTime;
}
