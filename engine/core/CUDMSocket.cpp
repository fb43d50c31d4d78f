/*
 * Sets up the metadata connection, tells the base class how long each frame is, and forwards
 * connection, receive and time-out events to the parent while one is set.
 */
#include "CUDMSocket.h"

#include <cstdint>
#include <cstring>

#include "ByteCoding.h"
#include "CDatabaseManager.h"
#include "UdmPacket.h"

CUDMSocket::CUDMSocket(std::chrono::milliseconds reconnectInterval) : CServiceSocket(reconnectInterval) {}

CUDMSocket::~CUDMSocket() {
  // Cleared first, so events raised while the connection stops no longer reach the parent.
  m_parent = nullptr;
  Stop();
}

bool CUDMSocket::Create(const char* host, unsigned short port) {
  if (!CreateSendMemPool(kSendBufferSize, kSendBufferCount)) return false;
  SetRecvBufSize(kRecvBufferSize);
  return Start(host, port);
}

unsigned int CUDMSocket::GetMinimumProtocolSize() { return kPacketHeaderSize; }

unsigned int CUDMSocket::GetProtocolSize(unsigned char* data) {
  uint16_t length = GetFixed<uint16_t>(data + 8);  // only the low 16 bits count
  // The largest length gives 16 + 65535 = 65551, exactly kRecvBufferSize, so the buffer must not
  // be made smaller.
  unsigned int size = kPacketHeaderSize + length;
  return size > kRecvBufferSize ? 0 : size;
}

void CUDMSocket::OnConnect() {
  if (CDatabaseManager* parent = m_parent) parent->OnUdmConnect(true);
}

void CUDMSocket::OnClose() {
  if (CDatabaseManager* parent = m_parent) parent->OnUdmConnect(false);
}

void CUDMSocket::OnReceive(unsigned char* data, unsigned int length) {
  if (CDatabaseManager* parent = m_parent) parent->ProcessResCommand(data, length);
}

void CUDMSocket::OnSendTimeout(unsigned char* data) {
  if (CDatabaseManager* parent = m_parent) parent->ProcessSendTimeout(data);
}
