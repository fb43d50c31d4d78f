#include "CCmdConnection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ByteCoding.h"
#include "CSysLog.h"

std::atomic<long long> CCmdConnection::s_stallLimitMs{kStallLimit.count()};

void CCmdConnection::SetStallLimit(std::chrono::milliseconds limit) { s_stallLimitMs = limit.count(); }

std::chrono::milliseconds CCmdConnection::StallLimit() {
  return std::chrono::milliseconds(s_stallLimitMs.load());
}

CCmdConnection::CCmdConnection(int fd) : m_fd(fd), m_in(kMaxPacket) {}

CCmdConnection::~CCmdConnection() { Close(); }

// Bytes still missing from the current packet: the header first, then the body it announces.
std::size_t CCmdConnection::Needed() const {
  if (m_have < kHeaderSize) return kHeaderSize - m_have;
  const uint32_t attrlen = GetFixed<uint32_t>(m_in.data(), 8);
  return kHeaderSize + attrlen - m_have;
}

CCmdConnection::ReadResult CCmdConnection::Read(std::vector<uint8_t>& packet) {
  for (;;) {
    if (m_have >= kHeaderSize) {
      const uint32_t attrlen = GetFixed<uint32_t>(m_in.data(), 8);
      if (attrlen > kMaxPacket - kHeaderSize) return ReadResult::kOversized;
      if (m_have == kHeaderSize + attrlen) {
        packet.assign(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(m_have));
        m_have = 0;
        return ReadResult::kPacket;
      }
    }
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
  std::lock_guard lock(m_sendMutex);
  if (m_closed) return -EBADF;
  std::size_t sent = 0;
  const auto giveUp = std::chrono::steady_clock::now() + kSendLimit;
  while (sent < size) {
    const ssize_t count = ::send(m_fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (count > 0) {
      sent += static_cast<std::size_t>(count);
      continue;
    }
    const int error = count < 0 ? errno : EPIPE;
    if (error == EINTR) continue;
    if ((error == EAGAIN || error == EWOULDBLOCK) && WaitWritable(giveUp)) continue;
    if (sent > 0) ::shutdown(m_fd, SHUT_RDWR);
    return -error;
  }
  return static_cast<int>(sent);
}

// Waits until the send buffer takes bytes again (the client reads) or the deadline passes.
bool CCmdConnection::WaitWritable(std::chrono::steady_clock::time_point giveUp) const {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{m_fd, POLLOUT, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

void CCmdConnection::Close() {
  if (m_closing.exchange(true)) return;
  std::unique_lock lock(m_sendMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    // Only a send holds the mutex now, and the descriptor stays open until it returns: shutting
    // it down is safe and ends the send at once instead of after its time-out.
    ::shutdown(m_fd, SHUT_RDWR);
    lock.lock();
  }
  m_closed = true;
  if (m_fd >= 0) ::close(m_fd);
}
