/*
 * Cuts the byte stream of one socket into packets and sends replies without waiting for the peer.
 * Incoming bytes gather in a fixed buffer until the length announced in the header is reached;
 * outgoing bytes go straight to the socket or, once it is full, into a queue that Flush drains. A
 * send that fails shuts the socket down but keeps the descriptor, so its number stays taken until
 * Close gives it back.
 */
#include "CCmdConnection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "ByteCoding.h"
#include "CSysLog.h"

std::atomic<long long> CCmdConnection::s_stallLimitMs{kStallLimit.count()};

void CCmdConnection::SetStallLimit(std::chrono::milliseconds limit) { s_stallLimitMs = limit.count(); }

std::chrono::milliseconds CCmdConnection::StallLimit() {
  return std::chrono::milliseconds(s_stallLimitMs.load());
}

CCmdConnection::CCmdConnection(int fd, std::function<void()> onQueued)
    : m_fd(fd), m_onQueued(std::move(onQueued)), m_in(kMaxPacket) {}

CCmdConnection::~CCmdConnection() { Close(); }

// Bytes still missing from the current packet: the header first, then the body it announces.
std::size_t CCmdConnection::Needed() const {
  if (m_have < kHeaderSize) return kHeaderSize - m_have;
  const uint32_t attrlen = GetFixed<uint32_t>(m_in.data(), 8);
  // With 46 bytes read of a packet whose header announces 100, 16 + 100 - 46 = 70 are missing.
  return kHeaderSize + attrlen - m_have;
}

CCmdConnection::ReadResult CCmdConnection::Read(std::vector<uint8_t>& packet) {
  for (;;) {
    if (m_have >= kHeaderSize) {
      const uint32_t attrlen = GetFixed<uint32_t>(m_in.data(), 8);
      // This has to come before recv: the buffer holds kMaxPacket bytes, so a body over 66600
      // would be read past its end.
      if (attrlen > kMaxPacket - kHeaderSize) return ReadResult::kOversized;
      if (m_have == kHeaderSize + attrlen) {
        packet.assign(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(m_have));
        m_have = 0;
        return ReadResult::kPacket;
      }
    }
    // Asking only for the missing bytes leaves the next packet in the socket, so the buffer never
    // mixes two packets. The request is never for 0 bytes, so a result of 0 means that the peer
    // has ended the connection.
    const ssize_t count = ::recv(m_fd, m_in.data() + m_have, Needed(), MSG_DONTWAIT);
    const int error = count < 0 ? errno : 0;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) return ReadResult::kWaiting;
    if (count <= 0) {
      if (m_have >= kHeaderSize)
        CSysLog::Instance()->SysLog(
            CSysLog::LOG_DEBUG, "read body fail(ret=%d, err=%d, read_size=%d, socket=%d) close connection",
            static_cast<int>(count), error, static_cast<int>(m_have - kHeaderSize), m_fd);
      return ReadResult::kClosed;
    }
    // The clock starts with a packet's first byte and later bytes do not restart it, so a slow
    // trickle still runs into the limit.
    if (m_have == 0) m_partialSince = std::chrono::steady_clock::now();
    m_have += static_cast<std::size_t>(count);
  }
}

bool CCmdConnection::IsStalled(std::chrono::steady_clock::time_point now) const {
  return m_have > 0 && now - m_partialSince > StallLimit();
}

std::chrono::steady_clock::time_point CCmdConnection::StallDeadline() const {
  return m_have > 0 ? m_partialSince + StallLimit() : std::chrono::steady_clock::time_point::max();
}

int CCmdConnection::Send(const uint8_t* data, std::size_t size) {
  int result = static_cast<int>(size);
  bool queued = false;
  {
    std::lock_guard lock(m_sendMutex);
    if (m_closed || m_broken) return -EBADF;
    std::size_t sent = 0;
    // While older replies are queued nothing is written directly, or this reply would overtake
    // them.
    while (m_queue.empty() && sent < size) {
      const ssize_t count = WriteSome(data + sent, size - sent);
      if (count <= 0) {
        if (count < 0) result = static_cast<int>(count);
        break;
      }
      sent += static_cast<std::size_t>(count);
    }
    if (result >= 0 && sent < size) {
      // Only the unsent tail needs room: of 1000 bytes with 600 taken, 400 are queued. If they do
      // not fit, the peer may already have part of the reply, so the stream cannot go on and the
      // connection breaks.
      if (m_queuedBytes + (size - sent) > kMaxQueuedBytes) {
        result = -ENOBUFS;
      } else {
        m_queue.emplace_back(data + sent, data + size);
        m_queuedBytes += size - sent;
        queued = true;
      }
    }
    if (result < 0) Break();
  }
  if ((queued || result < 0) && m_onQueued) m_onQueued();
  return result;
}

void CCmdConnection::Flush() {
  std::lock_guard lock(m_sendMutex);
  if (m_closed || m_broken) return;
  if (!WriteQueued()) Break();
}

bool CCmdConnection::HasQueued() {
  std::lock_guard lock(m_sendMutex);
  return !m_queue.empty();
}

ssize_t CCmdConnection::WriteSome(const uint8_t* data, std::size_t size) const {
  for (;;) {
    const ssize_t count = ::send(m_fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count > 0) return count;
    // Callers pass at least one byte, so a result of 0 is treated like a lost connection and not
    // like a full socket.
    const int error = count < 0 ? errno : EPIPE;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) return 0;
    return -error;
  }
}

bool CCmdConnection::WriteQueued() {
  while (!m_queue.empty()) {
    const std::vector<uint8_t>& front = m_queue.front();
    const ssize_t count = WriteSome(front.data() + m_frontSent, front.size() - m_frontSent);
    if (count < 0) return false;
    if (count == 0) return true;
    m_frontSent += static_cast<std::size_t>(count);
    m_queuedBytes -= static_cast<std::size_t>(count);
    if (m_frontSent == front.size()) {
      // The reference to the front dies here, and the next reply starts from its first byte.
      m_queue.pop_front();
      m_frontSent = 0;
    }
  }
  return true;
}

void CCmdConnection::Break() {
  m_broken = true;
  ::shutdown(m_fd, SHUT_RDWR);
  m_queue.clear();
  m_queuedBytes = 0;
  m_frontSent = 0;
}

void CCmdConnection::Close() {
  std::lock_guard lock(m_sendMutex);
  // A second close could hit a descriptor number that the system has meanwhile given to something
  // else.
  if (m_closed) return;
  m_closed = true;
  m_queue.clear();
  m_queuedBytes = 0;
  m_frontSent = 0;
  if (m_fd >= 0) ::close(m_fd);
}
