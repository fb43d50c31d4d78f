/*
 * Runs one node connection as a loop of header, body and command. A successful connect queues the
 * open record and starts the first header read; each record is then read into the one packet
 * buffer, checked, acted on, and followed by the next header read. A read request is remembered
 * until its block arrives, which is then cached, copied to the caller and reported to the data
 * manager. A record that fails its checks leaves an error on the socket and closes it, and the
 * manager learns of that through the close event.
 */
#include "CCDSDataSocket.h"

#include <cstring>
#include <limits>
#include <utility>

#include "ByteCoding.h"
#include "CFileDataManager.h"
#include "CSysLog.h"
#include "CUtility.h"
#include "DrdPacket.h"
#include "EngineResult.h"

namespace {
constexpr int kDebug = CSysLog::LOG_DEBUG;
}

CCDSDataSocket::CCDSDataSocket(std::weak_ptr<CFileDataManager> manager, std::shared_ptr<CFileInfo> fileInfo,
                               unsigned int socketId)
    : CDataSocket(socketId, kModeCdsNode), m_manager(std::move(manager)), m_fileInfo(std::move(fileInfo)) {}

CCDSDataSocket::~CCDSDataSocket() {
  CSysLog::Instance()->SysLog(kDebug, "%s.. SocketID=%d", "~CCDSDataSocket", GetSocketID());
}

bool CCDSDataSocket::Send(std::vector<unsigned char> record) {
  return m_sendQueue.Send(*this, std::vector<char>(record.begin(), record.end()));
}

void CCDSDataSocket::OnSend(const boost::system::error_code&) { m_sendQueue.OnSent(*this); }

void CCDSDataSocket::OnConnect(const boost::system::error_code& error) {
  // A failed connect raises the same event as a later close, so the manager has one path for
  // losing a node. The error is set first, because whoever handles the event may read it from the
  // socket.
  if (error) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, ErrorCode=%d", __func__, __LINE__,
                                GetSocketID(), EngineResult::kLinkDown);
    SetError(EngineResult::kLinkDown);
    Notify(CFileDataManager::kEventSocketClosed);
    return;
  }
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d", __func__, __LINE__, GetSocketID());
  SetError(0);
  FileTransStart();
  ReceiveHeader(reinterpret_cast<char*>(m_packet.data()), kCdsHeaderSize);
}

void CCDSDataSocket::OnClose() {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, Errcode=%d", __func__, __LINE__, GetSocketID(),
                              GetError());
  Notify(CFileDataManager::kEventSocketClosed);
}

void CCDSDataSocket::OnReceiveHeader() {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d", __func__, __LINE__, GetSocketID());
  const CDS_PKT_HEAD head = CdsHeadOf(m_packet.data());
  // The length is tested before the body is read, since the header's check value is compared only
  // later, in ProcessCommand. The subtraction is on the constant's side because head.length +
  // kCdsCrcSize could wrap around for a length near the 32-bit maximum.
  if (head.length > kBodyBufferSize - kCdsCrcSize) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. body too long(%u) SocketID:%d", __func__, __LINE__,
                                head.length, GetSocketID());
    SetError(EngineResult::kProtocol);
    Close(true);
    return;
  }
  // The body lands right behind the header, so ProcessCommand finds the whole record in one piece.
  ReceiveBody(reinterpret_cast<char*>(m_packet.data()) + kCdsHeaderSize, head.length + kCdsCrcSize);
}

void CCDSDataSocket::OnReceiveBody() {
  if (!ProcessCommand()) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ProcessCommand faild.. SocketID:%d", __func__, __LINE__,
                                GetSocketID());
    if (IsConnected()) Close(true);
    return;
  }
  // The next header overwrites m_packet, so it is asked for only after the current record has been
  // dealt with.
  ReceiveHeader(reinterpret_cast<char*>(m_packet.data()), kCdsHeaderSize);
}

bool CCDSDataSocket::FileTransStart() {
  const unsigned long long size = m_fileInfo->GetFileSize();
  // The record carries 32-bit fields: the file number keeps its low half and the size is split in
  // two. A size of 131073 gives size_high 0 and size_low 0x20001.
  cdsAGT2NOD_REQ_OPEN body{};
  body.file_no = static_cast<uint32_t>(m_fileInfo->storageFileNo);
  body.size_high = static_cast<uint32_t>(size >> 32);
  body.size_low = static_cast<uint32_t>(size);
  body.value = kOpenValue;
  return Send(MakeCdsRecord(CDS_AGT2NOD_REQ_OPEN, body));
}

bool CCDSDataSocket::ReadBlock(REQUEST_BLOCK* request) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d", __func__, __LINE__, GetSocketID());
  // The block field on the wire has 32 bits; a larger block number is refused rather than cut to
  // another block's number.
  if (!request || request->blockNumber > std::numeric_limits<uint32_t>::max()) return false;
  // Set before the record is queued, because the reply can be handled on the I/O thread before
  // this method returns, and ProcessBlockData rejects a block when no request is set.
  m_pReqBlock = request;
  cdsAGT2NOD_REQ_READ body{};
  body.block = static_cast<uint32_t>(request->blockNumber);
  body.value = kReadValue;
  CUtility::CDSEncodeTS(2, kReadValue, body.block, body.token);
  const bool sent = Send(MakeCdsRecord(CDS_AGT2NOD_REQ_READ, body));
  CSysLog::Instance()->SysLog(kDebug,
                              "%s(%d).. SocketID:%d, ParentCallID=%d, FileNo=%llu, Request Offset=%llu, Read "
                              "blockSize=%d",
                              __func__, __LINE__, GetSocketID(), request->callId,
                              m_fileInfo->userFileNo.load(), static_cast<unsigned long long>(request->offset),
                              request->copyLength);
  return sent;
}

// Returns false so that a check can end with it and OnReceiveBody closes the socket. The format
// must take a string and three integers, in this order: name, line, socket id, error.
bool CCDSDataSocket::Fail(int error, const char* format) {
  SetError(error);
  CSysLog::Instance()->SysLog(kDebug, format, "ProcessCommand", __LINE__, GetSocketID(), error);
  return false;
}

bool CCDSDataSocket::ProcessCommand() {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d", __func__, __LINE__, GetSocketID());
  const CDS_PKT_HEAD head = CdsHeadOf(m_packet.data());
  // The header is checked first, because the CRC test relies on head.length to know how far the
  // body reaches.
  if (head.check != head.ComputeCheck())
    return Fail(EngineResult::kHeaderCheck, "%s(%d).. Checksum Error.. SocketID:%d, ErrorCode=%d");
  if (head.version != kCdsVersion)
    return Fail(EngineResult::kWrongVersion, "%s(%d).. Version Error.. SocketID:%d, ErrorCode=%d");
  if (!CdsCrcMatches(m_packet.data(), head.length))
    return Fail(EngineResult::kCheckMismatch, "%s(%d).. CRC Check Error.. SocketID:%d, ErrorCode=%d");

  const unsigned char* body = m_packet.data() + kCdsHeaderSize;
  const uint16_t type = head.MessageType();
  switch (type) {
    case CDS_NOD2AGT_ACK_OPEN:
    case CDS_NOD2AGT_READY:
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, MsgType=0x%x", __func__, __LINE__,
                                  GetSocketID(), type);
      // Set before the event goes out, so that InitComplete already holds when the manager looks
      // for a socket to give a read to. Of the two messages, the open's acknowledgement alone
      // raises the event.
      m_ready = true;
      if (type == CDS_NOD2AGT_ACK_OPEN) Notify(CFileDataManager::kEventBlockOpenDone);
      return true;
    case CDS_NOD2AGT_ERROR: {
      // A body too short for the code is logged as error 0 instead of reading bytes that belong to
      // the CRC or an earlier record.
      const int32_t nodeError = head.length >= sizeof(int32_t) ? GetFixed<int32_t>(body) : 0;
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CDS Server Return Error.. SocketID:%d, CDS ErrorCode=%d",
                                  __func__, __LINE__, GetSocketID(), nodeError);
      // With no read out, a node's error is logged and the connection goes on. With one out,
      // returning false closes the socket, and the close event lets the handler deal with the
      // request.
      if (!m_bUsed) return true;
      SetError(EngineResult::kNodeRefused);
      return false;
    }
    default:
      break;
  }
  // From here on a message makes sense only as the reply to a read, so on an idle socket even a
  // sound block record ends the connection.
  if (!m_bUsed) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CDS Protocal Command Error.. SocketID:%d, m_bUsed=%d",
                                __func__, __LINE__, GetSocketID(), 0);
    SetError(EngineResult::kNodeRefused);
    return false;
  }
  if (type == CDS_NOD2AGT_BLOCK_DATA) return ProcessBlockData(body, head.length);
  return Fail(EngineResult::kUnknownType, "%s(%d).. SocketID:%d, ErrorCode=%d");
}

// The block is kept in the block cache, and the part the request asked for is copied into the
// caller's buffer. Only bytes that arrived are copied: a request reaching past a short block is
// cut there, at the end of the file.
bool CCDSDataSocket::ProcessBlockData(const unsigned char* body, uint32_t length) {
  // The request and the caller's buffer belong to the data manager: they are touched only while
  // it is held, and not at all once it let go of this socket.
  const std::shared_ptr<CFileDataManager> manager = m_manager.Get();
  if (!manager) return false;
  REQUEST_BLOCK* request = m_pReqBlock;
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d, ParentCallID=%d, MsgType=0x%x", __func__,
                              __LINE__, GetSocketID(), request ? request->callId : 0, CDS_NOD2AGT_BLOCK_DATA);
  if (!request) {
    SetError(EngineResult::kProtocol);
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. m_pReqBlock is NULL SocketID:%d", __func__, __LINE__,
                                GetSocketID());
    return false;
  }
  // A block longer than kBlockSize is rejected before it reaches the cache or the caller's buffer.
  if (length > kBlockSize)
    return Fail(EngineResult::kProtocol, "%s(%d).. block too long SocketID:%d, ErrorCode=%d");

  const unsigned long long blockOffset = request->blockNumber * kBlockSize;
  m_manager.KeepBlock(m_fileInfo->storageFileNo, *request, body, length);
  const unsigned int copied = request->CopyFromBlock(body, length);
  // The first piece may begin inside its block, so its logged offset adds StartInBlock; later
  // pieces are logged at their block's start.
  if (request->pieceIndex == 0) {
    CSysLog::Instance()->SysLog(kDebug,
                                "%s(%d).. Response Read Data.. SocketID:%d, Request Offset=%llu, first "
                                "BlockOffset=%llu, Need ReadSize=%d",
                                __func__, __LINE__, GetSocketID(),
                                static_cast<unsigned long long>(request->offset),
                                blockOffset + request->StartInBlock(), copied);
  } else {
    CSysLog::Instance()->SysLog(
        kDebug, "%s(%d).. Response Read Data.. SocketID:%d, Next BlockOffset=%llu, Need ReadSize=%d",
        __func__, __LINE__, GetSocketID(), blockOffset, copied);
  }
  // Cleared before the event, since the handler tells a served read from a failed one by the
  // socket's error.
  SetError(0);
  Notify(CFileDataManager::kEventReadReply);
  return true;
}
