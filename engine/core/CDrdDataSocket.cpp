/*
 * Receives packets in two steps into one buffer: ReceiveNextHeader asks for the header, and
 * OnReceiveHeader checks the length it announces before asking for the body right behind it.
 */
#include "CDrdDataSocket.h"

#include "ByteCoding.h"
#include "CSysLog.h"

void CDrdDataSocket::ReceiveNextHeader() {
  ReceiveHeader(reinterpret_cast<char*>(m_packet.data()), kPacketHeaderSize);
}

ST_DRD_PKT_HEAD CDrdDataSocket::Head() const { return GetFixed<ST_DRD_PKT_HEAD>(m_packet.data()); }

void CDrdDataSocket::OnReceiveHeader() {
  CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "%s(%d).. SocketID:%d", __func__, __LINE__, GetSocketID());
  const ST_DRD_PKT_HEAD head = Head();
  if (head.length > kDrdBodyBufferSize) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "%s(%d).. body too long(%u) SocketID:%d", __func__,
                                __LINE__, static_cast<unsigned int>(head.length), GetSocketID());
    Close(true);
    return;
  }
  // Set only after the length check, so PacketLength never reaches past the buffer.
  m_bodyLength = head.length;
  // With no body to wait for, the packet is handed on at once.
  if (m_bodyLength == 0) {
    OnReceiveBody();
    return;
  }
  ReceiveBody(reinterpret_cast<char*>(m_packet.data()) + kPacketHeaderSize, m_bodyLength);
}
