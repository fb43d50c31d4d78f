/*
 * Speaks the block protocol for one file over one connection. OnConnect sends the open request at
 * once, except on an accepted socket, where ProcessReverseConnect sends it after the peer has
 * named a known reverse id. Each received packet goes from OnReceiveBody to ProcessCommand and its
 * handler: true asks for the next header, false ends the receive cycle and closes the connection.
 * ReadBlock and WriteBlock send a request owned by the data manager, and the reply handlers reach
 * it again only through WithServedRequest before they report the outcome with Notify.
 */
#include "CPlxDataSocket.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "ByteCoding.h"
#include "CFileDataManager.h"
#include "CMD5.h"
#include "CSysLog.h"
#include "EngineResult.h"
#include "FormatText.h"
#include "PacketText.h"
#include "RequestSignature.h"

namespace {

constexpr int kDebug = CSysLog::LOG_DEBUG;

// The block-open refusals a data socket keeps as its error; any other becomes EngineResult::kProtocol.
bool IsListedOpenError(int error) {
  return EngineResult::IsTokenRefusal(error) || error == EngineResult::kFileNotAtPeer;
}

// Puts the record at the front of a new buffer, followed by extra zero bytes that WriteBlock later
// overwrites with the block's data.
template <typename Record>
std::vector<char> Bytes(const Record& record, std::size_t extra = 0) {
  std::vector<char> bytes(sizeof record + extra);
  PutFixed(bytes, 0, record);
  return bytes;
}

}  // namespace

// The file info must not be null, because the methods dereference it directly. The reverse list
// may be null; then no reverse id is recognised.
CPlxDataSocket::CPlxDataSocket(std::weak_ptr<CFileDataManager> manager,
                               std::shared_ptr<CReverseIdList> reverseList, unsigned int socketId,
                               unsigned int mode, std::shared_ptr<CFileInfo> fileInfo)
    : CDrdDataSocket(socketId, mode),
      m_manager(std::move(manager)),
      m_reverseList(std::move(reverseList)),
      m_fileInfo(std::move(fileInfo)) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. socket id=%d", "CPlxDataSocket", __LINE__, socketId);
}

void CPlxDataSocket::OnConnect(const boost::system::error_code& error) {
  if (error) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, ErrorCode=%d, GetLastError(%d)", __func__,
                                __LINE__, GetSocketID(), EngineResult::kLinkDown, error.value());
    SetError(EngineResult::kLinkDown);
    Notify(CFileDataManager::kEventSocketClosed);
    return;
  }
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d", __func__, __LINE__, GetSocketID());
  SetError(0);
  // An accepted peer has not yet named a reverse id, so its open request waits for
  // ProcessReverseConnect.
  if (GetMode() != kModeAccepted) FileTransStart();
  ReceiveNextHeader();
}

// An error that a handler has already set is kept, so a check mismatch, for example, is not
// reported as a lost link. After a completed open, an error of 0 stays 0.
void CPlxDataSocket::OnClose() {
  // A connection that ends before the far end opened the file failed as surely as one that
  // never came up, and is reported so, so that the open waiting for it gets its answer.
  if (!m_openComplete && GetError() == 0) SetError(EngineResult::kLinkDown);
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, Errcode=%d", __func__, __LINE__, GetSocketID(),
                              GetError());
  Notify(CFileDataManager::kEventSocketClosed);
}

void CPlxDataSocket::OnReceiveBody() {
  if (!ProcessCommand()) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ProcessCommand faild.. SocketID:%d", __func__, __LINE__,
                                GetSocketID());
    // The socket may already be down by now, so only a connected one is closed. No further header
    // is asked for on this path.
    if (IsConnected()) Close(true);
    return;
  }
  ReceiveNextHeader();
}

void CPlxDataSocket::OnSend(const boost::system::error_code&) { SendNext(); }

// Sends the block-open request. The result only tells whether the packet was accepted for sending;
// the answer arrives later in ProcessOpenReply.
bool CPlxDataSocket::FileTransStart() {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SockeZtID:%d", __func__, __LINE__, GetSocketID());
  const CFileInfo& info = *m_fileInfo;
  ST_DRD_BLOCK_OPEN_REQ request{};
  request.head.Set(kDrdVersion, DRD_BLOCK_OPEN, GetSocketID(), BodyLength<ST_DRD_BLOCK_OPEN_REQ>());
  request.write_mode = info.writeMode;
  PutText(request.juice, info.juice);
  const std::string snack = GetText(info.snack);
  // The juice is read back from the request field, so the signature covers the text exactly as the
  // packet carries it. With snack "ab", code 5, juice "xy" and write mode 1, the format gives
  // "ab5xy1".
  const std::string signature =
      RequestSignature(nullptr, 0, "%s%d%s%u", snack.c_str(), info.snackInfo.code,
                       GetText(request.juice).c_str(), static_cast<unsigned int>(request.write_mode));
  request.auth.SetData(snack.c_str(), signature.c_str());
  // Marked before the send, so the mark is in place before a reply can arrive.
  MarkOpenSent();
  const bool sent = Send(Bytes(request));
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, FileNo=%llu, OpenFileSize=%lld, IsWriteMode=%d",
                              __func__, __LINE__, GetSocketID(), info.userFileNo.load(),
                              static_cast<long long>(info.GetFileSize()), static_cast<int>(info.writeMode));
  return sent;
}

// A read-ahead of several blocks goes out as one read packet per block, all at once; the storage
// server answers them in order.
bool CPlxDataSocket::ReadBlock(REQUEST_BLOCK* request) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d", __func__, __LINE__, GetSocketID());
  if (!request) return false;
  // Only the pointer is kept. The data manager owns the request, so the reply handlers do not
  // dereference this member but ask the manager for the request.
  m_pReqBlock = request;
  // An aheadBlocks of 0 still reads the block itself, so 0 and 1 both send one packet.
  const unsigned int blocks = std::max(1u, request->aheadBlocks);
  std::vector<char> packets;
  packets.reserve(blocks * sizeof(ST_DRD_BLOCK_READ_REQ));
  for (unsigned int n = 0; n < blocks; ++n) {
    ST_DRD_BLOCK_READ_REQ packet{};
    packet.head.Set(kDrdVersion, DRD_BLOCK_READ, GetSocketID(), BodyLength<ST_DRD_BLOCK_READ_REQ>());
    // For blockNumber 10 and aheadBlocks 3 the packets ask for offsets 10, 11 and 12 times
    // kBlockSize. The offset is part of the signed text, so each packet needs a signature of its
    // own.
    packet.offset = (request->blockNumber + n) * kBlockSize;
    // A whole block is asked for even at the end of the file; ProcessReadReply takes the real
    // length from the reply.
    packet.size = kBlockSize;
    const std::string signature =
        RequestSignature(nullptr, 0, "%s%d%lld%u", request->snack.c_str(), m_fileInfo->snackInfo.code,
                         static_cast<long long>(packet.offset), kBlockSize);
    packet.auth.SetData(request->snack.c_str(), signature.c_str());
    const std::vector<char> bytes = Bytes(packet);
    packets.insert(packets.end(), bytes.begin(), bytes.end());
  }
  return Send(std::move(packets));
}

bool CPlxDataSocket::WriteBlock(REQUEST_BLOCK* request) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d", __func__, __LINE__, GetSocketID());
  // A null buffer is refused only when there are bytes to send: a request of size 0 is valid and
  // goes out as the bare record.
  if (!request || request->size > kBlockSize || (request->size > 0 && !request->buffer)) return false;
  m_pReqBlock = request;
  const unsigned int size = request->size;
  ST_DRD_BLOCK_WRITE_REQ head{};
  // The announced length counts the data behind the record too, so 4096 bytes of data add 4096 to
  // the record's own body length.
  head.head.Set(kDrdVersion, DRD_BLOCK_WRITE, GetSocketID(), BodyLength<ST_DRD_BLOCK_WRITE_REQ>() + size);
  PutText(head.juice, request->juice.c_str());
  head.offset = static_cast<uint64_t>(request->offset);
  head.size = size;
  // A signature that came with the request is used unchanged; only an empty one is computed here.
  std::string signature = request->blockSignature;
  if (signature.empty()) {
    const std::string text = BlockWriteText(request->snack.c_str(), m_fileInfo->snackInfo.code,
                                            GetText(head.juice).c_str(), request->offset, size);
    char digest[CMD5::kHexDigestSize];
    // The digest takes in the block's bytes as well as the text. It is read as a C string on the
    // next line, so it must end in a null character.
    CMD5().Encrypt(text.c_str(), request->buffer, static_cast<int>(size), digest);
    signature = digest;
  }
  head.auth.SetData(request->snack.c_str(), signature.c_str());
  std::vector<char> packet = Bytes(head, size);
  // An empty request may have a null buffer, which memcpy must not be given even for zero bytes.
  if (size > 0) std::memcpy(packet.data() + sizeof head, request->buffer, size);
  CSysLog::Instance()->SysLog(kDebug,
                              "%s(%d).. SocketID:%d, ParentCallID=%u, FileNo=%llu, Request Offset=%llu, "
                              "Write blockSize=%d, AttrLen=%d",
                              __func__, __LINE__, GetSocketID(), request->callId,
                              m_fileInfo->userFileNo.load(), static_cast<unsigned long long>(request->offset),
                              size, static_cast<int>(head.head.length));
  return Send(std::move(packet));
}

// Builds the text signed for a block write. Snack "ab", code 5, juice "xy", offset 8192 and size
// 100 give "ab5xy8192100". The code is printed as a signed int, so 4294967295 appears as -1.
std::string CPlxDataSocket::BlockWriteText(const char* snack, unsigned int code, const char* juice,
                                           long long offset, unsigned int size) {
  return Format("%s%d%s%lld%u", snack, static_cast<int>(code), juice, offset, size);
}

// A storage connection is taken to hold every block; for other modes the answer comes from the
// bitmap that ProcessBitmap stored.
bool CPlxDataSocket::IsBlockExist(long long offset) {
  if (GetMode() == kModeStorage) return true;
  const bool exists = m_bitmap.ExistBlockNum(offset);
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, RequestOffset=%lld, ReturnCode=%d", __func__,
                              __LINE__, GetSocketID(), offset, exists ? 1 : 0);
  return exists;
}

// A result of 0 accepts the peer and kReverseRefused turns it away. The header carries 0 instead
// of this socket's id, unlike the open, read and write requests.
bool CPlxDataSocket::ResponseReverseConn(int result) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, ErrorCode=%d", __func__, __LINE__, GetSocketID(),
                              result);
  ST_DRD_REVERSE_CONN_RES reply{};
  reply.head.Set(kDrdVersion, DRD_REVERSE_CONN_RES, 0, BodyLength<ST_DRD_REVERSE_CONN_RES>());
  reply.result = result;
  return Send(Bytes(reply));
}

bool CPlxDataSocket::FindReverseVector(int id) {
  const bool found = m_reverseList && m_reverseList->Contains(id);
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, ReturnCode=%d", __func__, __LINE__,
                              GetSocketID(), found ? 1 : 0);
  return found;
}

void CPlxDataSocket::EarseVector(int id) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d", __func__, __LINE__, GetSocketID());
  if (m_reverseList) m_reverseList->EraseFirst(id);
}

// Returns false in every case, so a handler can log, set the protocol error and fail in one return
// statement.
bool CPlxDataSocket::Malformed(const char* what) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. malformed %s(size=%u) SocketID:%d", __func__, __LINE__, what,
                              PacketLength(), GetSocketID());
  SetError(EngineResult::kProtocol);
  return false;
}

bool CPlxDataSocket::ProcessCommand() {
  const ST_DRD_PKT_HEAD head = Head();
  // The check comes before any use of the code, so a damaged header cannot select a handler.
  if (head.check != head.ComputeCheck()) {
    SetError(EngineResult::kCheckMismatch);
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CRC Check Error.. SocketID:%d, ErrorCode=%d", __func__,
                                __LINE__, GetSocketID(), EngineResult::kCheckMismatch);
    return false;
  }
  // A peer that connected to the file's port is a stranger until it names a reverse connection
  // the file asked for: nothing it sends before that is acted on.
  if (GetMode() == kModeAccepted && !m_identified && head.code != DRD_REVERSE_CONN) {
    SetError(EngineResult::kReverseRefused);
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, MsgType=0x%x, ErrorCode=%d", __func__,
                                __LINE__, GetSocketID(), head.code, EngineResult::kReverseRefused);
    return false;
  }
  switch (head.code) {
    case DRD_REVERSE_CONN:
      return ProcessReverseConnect();
    case DRD_BITMAP:
      return ProcessBitmap();
    case DRD_BLOCK_OPEN_RES:
      return ProcessOpenReply();
    case DRD_BLOCK_READ_RES:
      return ProcessReadReply();
    case DRD_BLOCK_WRITE_RES:
      return ProcessWriteReply();
    // An unknown code is not skipped: returning false ends the connection.
    default:
      SetError(EngineResult::kUnknownType);
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, ErrorCode=%d", __func__, __LINE__,
                                  GetSocketID(), EngineResult::kUnknownType);
      return false;
  }
}

bool CPlxDataSocket::ProcessReverseConnect() {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, MsgType=0x%x", __func__, __LINE__, GetSocketID(),
                              DRD_REVERSE_CONN);
  ST_DRD_REVERSE_CONN request;
  // The id is looked at only when ReadRecord succeeded, because the record is uninitialised until
  // then.
  const bool known = ReadRecord(request) && FindReverseVector(static_cast<int>(request.reverse_id));
  if (!known) {
    ResponseReverseConn(EngineResult::kReverseRefused);
    SetError(EngineResult::kReverseRefused);
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, MsgType=0x%x, ErrorCode=%d", __func__,
                                __LINE__, GetSocketID(), DRD_REVERSE_CONN, EngineResult::kReverseRefused);
    return false;
  }
  // From here on ProcessCommand lets this peer's other packet types through.
  m_identified = true;
  ResponseReverseConn(0);
  FileTransStart();
  // The id is erased only after it was accepted; a refused request leaves the list as it was.
  EarseVector(static_cast<int>(request.reverse_id));
  return true;
}

bool CPlxDataSocket::ProcessBitmap() {
  ST_DRD_BITMAP record;
  // The count is the number of bitmap bytes behind the record. If the record took 20 bytes, a
  // count of 30 would need a packet of at least 50.
  const bool fits = ReadRecord(record) && sizeof record + record.count <= PacketLength();
  if (!fits || !m_bitmap.SetData(PacketBytes() + sizeof record, record.count,
                                 static_cast<long long>(m_fileInfo->GetFileSize()))) {
    SetError(EngineResult::kBitmapInvalid);
    return false;
  }
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, Arrary Count=%d, Bitmap Count=%d", __func__,
                              __LINE__, GetSocketID(), record.count, m_bitmap.GetNumberOfBits());
  Notify(CFileDataManager::kEventBitmap);
  return true;
}

bool CPlxDataSocket::ProcessOpenReply() {
  ST_DRD_BLOCK_OPEN_RES reply;
  if (!ReadRecord(reply)) return Malformed("open reply");
  if (reply.error != 0) {
    // The socket's error may be narrowed to kProtocol, but the log line below still shows the code
    // the far end sent. No open-done event follows a refusal.
    SetError(IsListedOpenError(reply.error) ? reply.error : EngineResult::kProtocol);
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, MsgType=0x%x, ErrorCode=%d", __func__,
                                __LINE__, GetSocketID(), DRD_BLOCK_OPEN_RES, reply.error);
    return false;
  }
  // The value and the flag are set before Notify, so the handler of the event finds them. The flag
  // also stops OnClose from reporting a later close as a failed open.
  m_openValue = reply.value;
  m_openComplete = true;
  Notify(CFileDataManager::kEventBlockOpenDone);
  return true;
}

// A read reply carries at most one block. Only bytes that arrived are copied: a piece whose
// bytes the block does not hold ends at the end of the file.
bool CPlxDataSocket::ProcessReadReply() {
  if (!m_manager.Get()) return false;
  ST_DRD_BLOCK_READ_RES reply{};
  // A fault is only noted here, because the guarded step below must first tell whether a read is
  // being served at all. The length is tested only once the record has been read: with 100 bytes
  // behind it, a data_length of 101 is malformed.
  const char* malformed = nullptr;
  if (!ReadRecord(reply))
    malformed = "read reply";
  else if (reply.data_length > PacketLength() - sizeof reply || reply.data_length > kBlockSize)
    malformed = "read reply data length";
  // The request and the caller's buffer belong to the data manager, whose handler may drop them
  // from another thread: they are touched only under its guard, and not at all once the manager
  // let go of this socket.
  const unsigned char* data = PacketBytes() + sizeof reply;
  // Stays false when the manager does not run the callback, so a missing request and one of
  // another type take the same error path.
  bool isRead = false;
  // Declared outside the callback so that the reservation outlasts the guard and can be written
  // after Notify. On an early return its destructor gives the slot back.
  CPendingBlockSave keep;
  m_manager.WithServedRequest(*this, [&](REQUEST_BLOCK& request) {
    isRead = request.messageType == REQUEST_BLOCK::kMessageRead;
    if (!isRead || malformed || reply.error != 0) return;
    // The slot is reserved while the request may still be touched; the save itself needs only the
    // packet's bytes.
    keep = m_manager.ReserveBlock(m_fileInfo->storageFileNo, request, reply.data_length);
    request.CopyFromBlock(data, reply.data_length);
  });
  if (!isRead) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. m_pReqBlock is NULL SocketID:%d", __func__, __LINE__,
                                GetSocketID());
    SetError(EngineResult::kProtocol);
    return false;
  }
  if (malformed) return Malformed(malformed);
  // A read error is passed on to the manager but keeps the connection open, since the method still
  // returns true. Nothing was reserved in that case, so the Write below does nothing.
  SetError(reply.error);
  Notify(CFileDataManager::kEventReadReply);
  // The caller has its bytes; the block reaches the cache while it looks at them. The packet
  // stays put until this handler returns and the next one is received.
  keep.Write(reinterpret_cast<const char*>(data));
  return true;
}

bool CPlxDataSocket::ProcessWriteReply() {
  bool isWrite = false;
  unsigned int callId = 0;
  // The type and call id are copied out under the manager's guard, so the code after it does not
  // touch the request.
  m_manager.WithServedRequest(*this, [&](REQUEST_BLOCK& request) {
    isWrite = request.messageType == REQUEST_BLOCK::kMessageWrite;
    callId = request.callId;
  });
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, ParentCallID=%d, MsgType=0x%x", __func__,
                              __LINE__, GetSocketID(), callId, DRD_BLOCK_WRITE_RES);
  if (!isWrite) {
    SetError(EngineResult::kProtocol);
    return false;
  }
  ST_DRD_BLOCK_WRITE_RES reply;
  if (!ReadRecord(reply)) return Malformed("write reply");
  SetError(reply.error);
  Notify(CFileDataManager::kEventWriteReply);
  // The manager hears of a failed write through the event above; the false result then makes
  // OnReceiveBody close the connection, unlike a failed read.
  return reply.error == 0;
}
