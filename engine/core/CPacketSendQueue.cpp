/*
 * Keeps at most one write running on the socket: Send starts one only when none is in progress,
 * and OnSent drops the finished front packet and starts the next.
 */
#include "CPacketSendQueue.h"

#include <utility>

bool CPacketSendQueue::Send(CAsyncTcpSocket& socket, std::vector<char> packet) {
  std::lock_guard lock(m_mutex);
  m_queuedBytes += packet.size();
  m_outgoing.push_back(std::move(packet));
  // The running write's OnSent will get to this packet, so true here means queued, not written.
  if (m_sending) return true;
  m_sending = WriteFront(socket);
  return m_sending;
}

bool CPacketSendQueue::OnSent(CAsyncTcpSocket& socket) {
  std::lock_guard lock(m_mutex);
  if (!m_outgoing.empty()) {
    m_queuedBytes -= m_outgoing.front().size();
    m_outgoing.pop_front();
  }
  m_sending = WriteFront(socket);
  return m_sending;
}

bool CPacketSendQueue::IsIdle() {
  std::lock_guard lock(m_mutex);
  return !m_sending;
}

std::size_t CPacketSendQueue::QueuedBytes() {
  std::lock_guard lock(m_mutex);
  return m_queuedBytes;
}

// Called with the mutex held. A refused write ends the connection's sending: what is queued is
// dropped.
bool CPacketSendQueue::WriteFront(CAsyncTcpSocket& socket) {
  if (m_outgoing.empty()) return false;
  // Later push_back calls on a deque leave this reference's buffer where it is.
  std::vector<char>& packet = m_outgoing.front();
  if (socket.SendMessage(packet.data(), static_cast<unsigned int>(packet.size()))) return true;
  m_outgoing.clear();
  m_queuedBytes = 0;
  return false;
}
