// The framing shared by the connections that speak the block protocol (the 16-byte header with
// version 17, then the body it announces): an open file's data sockets and the peer listener's
// sockets. It receives one packet at a time into a buffer of its own, closing the connection
// when a header announces a body longer than that buffer, and writes packets one after another
// through a send queue, each from a buffer of its own.
//
// Threads: receiving runs on the I/O thread; Send may be called from any thread.
#pragma once

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "ByteCoding.h"
#include "CDataSocket.h"
#include "CPacketSendQueue.h"
#include "DrdPacket.h"

class CDrdDataSocket : public CDataSocket {
 public:
  using CDataSocket::CDataSocket;

  // Receives the body the header announces, then hands the packet to OnReceiveBody.
  void OnReceiveHeader() override;

 protected:
  void ReceiveNextHeader();
  // Queues the packet; false when the connection refused it.
  bool Send(std::vector<char> packet) { return m_sendQueue.Send(*this, std::move(packet)); }
  // After OnSend: false when nothing is being written any more.
  bool SendNext() { return m_sendQueue.OnSent(*this); }
  bool IsSendIdle() { return m_sendQueue.IsIdle(); }
  // The bytes queued to send and not yet written.
  std::size_t SendQueuedBytes() { return m_sendQueue.QueuedBytes(); }

  // The packet received last: its header, and its length with the header.
  ST_DRD_PKT_HEAD Head() const;
  unsigned int PacketLength() const { return kPacketHeaderSize + m_bodyLength; }
  const unsigned char* PacketBytes() const { return m_packet.data(); }
  // Copies the record at the start of the packet; false when the packet is shorter.
  template <typename Record>
  bool ReadRecord(Record& record) const {
    if (PacketLength() < sizeof record) return false;
    record = GetFixed<Record>(m_packet.data());
    return true;
  }

 private:
  std::vector<unsigned char> m_packet = std::vector<unsigned char>(kPacketHeaderSize + kDrdBodyBufferSize);
  unsigned int m_bodyLength = 0;
  CPacketSendQueue m_sendQueue;
};
