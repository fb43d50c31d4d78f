/*
 * Cuts the channel's byte stream into packets by the length in each header, and passes connects,
 * closes and whole packets on to the parent.
 */
#include "CLocalSocket.h"

#include <cstring>

#include "ByteCoding.h"
#include "CommandChannel.h"

namespace ventrix_api {

CLocalSocket::CLocalSocket(unsigned int recvBufSize, std::chrono::milliseconds pause)
    : CServiceSocket(pause), m_recvBufSize(recvBufSize) {
  SetRecvBufSize(recvBufSize);
}

// Stops before this part of the object is gone: afterwards virtual calls no longer reach the
// overrides below.
CLocalSocket::~CLocalSocket() { Stop(); }

unsigned int CLocalSocket::GetProtocolSize(unsigned char* header) {
  API_PKT head = GetFixed<API_PKT>(header);
  // Added in 64 bits: in 32 bits an attrlen of 0xFFFFFFFF would wrap to a size of 15 and pass the
  // limit.
  const unsigned long long size = kHeaderSize + static_cast<unsigned long long>(head.attrlen);
  return size > m_recvBufSize ? 0 : static_cast<unsigned int>(size);
}

bool CLocalSocket::Connect(const char* host, unsigned short port) {
  if (IsConnected()) return true;
  if (!CreateSendMemPool(m_recvBufSize, kSendBuffers)) return false;
  if (Start(host, port)) return true;
  Stop();
  return false;
}

bool CLocalSocket::DeliversOnCallersThread(const unsigned char* packet, unsigned int) {
  return GetFixed<API_PKT>(packet).code != kApiStopNotice;
}

int CLocalSocket::OnConnect(int err) { return m_parent ? m_parent->OnConnect(err) : 0; }

int CLocalSocket::OnClose(int err) { return m_parent ? m_parent->OnClose(err) : 0; }

int CLocalSocket::OnReceive(unsigned char* packet, unsigned int length) {
  if (!packet || length == 0 || !m_parent) return 0;
  return m_parent->OnReceive(packet, length);
}

}  // namespace ventrix_api
