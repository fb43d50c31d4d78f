/*
 * Runs a TCP client connection over IPv4 that one thread may close while others are blocked on it.
 * The descriptor lives in a shared holder: an operation takes its own reference under the mutex,
 * then makes its system call without the lock. Closing shuts the connection down, which wakes
 * blocked threads, and drops the socket's reference; the number itself is released when the last
 * user lets go. An operation that fails closes the connection it used, but not one that has
 * replaced it meanwhile.
 */
#include "CTcpClientSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

// Runs when the last reference goes. Closing earlier could let the system reuse the number while
// another thread is still calling recv or send with it.
CTcpClientSocket::Descriptor::~Descriptor() { ::close(fd); }

CTcpClientSocket::CTcpClientSocket() = default;

CTcpClientSocket::~CTcpClientSocket() { Close(); }

// Close-on-exec: the engine runs inside the application, whose child processes must not keep
// the engine's server connections open.
bool CTcpClientSocket::Create() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Threads still using the previous connection are woken here. It is given up even when the new
  // socket could not be made.
  if (m_descriptor) Abort(m_descriptor->fd);
  m_descriptor = fd >= 0 ? std::make_shared<Descriptor>(fd) : nullptr;
  m_valid = fd >= 0;
  return m_valid;
}

bool CTcpClientSocket::Connect(const char* host, unsigned short port) {
  // A descriptor made earlier by Create is used as it is, so options set on it before connecting
  // are kept.
  if (!Current() && !Create()) return false;
  const DescriptorRef descriptor = Current();
  if (!descriptor) return false;

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  bool ok = host && ::inet_pton(AF_INET, host, &address.sin_addr) == 1;
  if (ok) {
    int result;
    do {
      result = ::connect(descriptor->fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result < 0 && errno == EINTR);
    ok = result == 0;
  }
  if (ok) {
    // Requests and replies are whole messages written at once: waiting to merge a message's
    // tail with later bytes only delays it.
    const int on = 1;
    ::setsockopt(descriptor->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  if (!ok) CloseIfCurrent(descriptor);
  return ok;
}

void CTcpClientSocket::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_descriptor) return;
  m_valid = false;
  // Dropping the reference alone would not wake a blocked thread, since that thread holds one of
  // its own.
  Abort(m_descriptor->fd);
  m_descriptor.reset();
}

// May send fewer bytes than asked and returns the count, so the caller has to send the rest.
// MSG_NOSIGNAL turns writing to a closed connection into an error instead of a SIGPIPE, which
// would by default end the whole process.
int CTcpClientSocket::Send(const char* data, int length) {
  const DescriptorRef descriptor = Current();
  if (!descriptor) return -1;
  ssize_t sent;
  do {
    sent = ::send(descriptor->fd, data, length, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent > 0) return static_cast<int>(sent);
  CloseIfCurrent(descriptor);
  return static_cast<int>(sent);
}

int CTcpClientSocket::Recv(char* buffer, int length) {
  const DescriptorRef descriptor = Current();
  return descriptor ? ReceiveOn(descriptor, buffer, length, 0) : -1;
}

int CTcpClientSocket::ReceiveOn(const DescriptorRef& descriptor, char* buffer, int length, int flags) {
  ssize_t received;
  do {
    received = ::recv(descriptor->fd, buffer, length, flags);
  } while (received < 0 && errno == EINTR);
  if (received > 0) return static_cast<int>(received);
  // Having no data is normal only for a non-blocking call, so the connection stays open. Otherwise
  // 0, the peer's orderly end, and errors both close it.
  if (received < 0 && (flags & MSG_DONTWAIT) && (errno == EAGAIN || errno == EWOULDBLOCK)) return kWouldBlock;
  CloseIfCurrent(descriptor);
  return static_cast<int>(received);
}

int CTcpClientSocket::WaitRecv(char* buffer, int length, unsigned int timeoutSeconds) {
  // The product is computed in 64 bits and capped for poll's int: 30 gives 30,000 ms, while
  // 4,000,000 would give 4,000,000,000 and becomes 2,147,483,647. -1 makes poll wait without
  // limit.
  const int timeoutMs = timeoutSeconds == kNoTimeout
                            ? -1
                            : static_cast<int>(std::min<unsigned long long>(timeoutSeconds * 1000ULL,
                                                                            static_cast<unsigned>(INT_MAX)));
  for (;;) {
    switch (WaitReadable(timeoutMs)) {
      case Readiness::kClosed:
        return 0;
      case Readiness::kTimedOut:
      case Readiness::kWoken:
        continue;
      case Readiness::kReadable:
        // Another thread may have taken the data since poll reported it; then the loop waits
        // again.
        if (const int received = TryRecv(buffer, length); received != kNothingYet) return received;
    }
  }
}

CTcpClientSocket::Readiness CTcpClientSocket::WaitReadable(int timeoutMs, int wakeFd) {
  const DescriptorRef descriptor = Current();
  if (!descriptor) return Readiness::kClosed;
  pollfd waits[2] = {{descriptor->fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  int ready;
  do {
    ready = ::poll(waits, wakeFd < 0 ? 1 : 2, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    CloseIfCurrent(descriptor);
    return Readiness::kClosed;
  }
  // Checked before the result is used, because the shutdown done by a closing thread also makes
  // poll report the descriptor as ready.
  if (Current() != descriptor) return Readiness::kClosed;
  if (ready == 0) return Readiness::kTimedOut;
  // A wake-up wins when both are ready, and wakeFd is not read here, so it keeps reporting until
  // the caller empties it. kReadable also covers a hang-up or error, which the next receive finds.
  return waits[1].revents != 0 ? Readiness::kWoken : Readiness::kReadable;
}

int CTcpClientSocket::TryRecv(char* buffer, int length) {
  const DescriptorRef descriptor = Current();
  if (!descriptor) return 0;
  const int received = ReceiveOn(descriptor, buffer, length, MSG_DONTWAIT);
  // Errors become 0, so a caller sees just data, kNothingYet or a closed connection.
  return received == kWouldBlock ? kNothingYet : std::max(received, 0);
}

bool CTcpClientSocket::SetSendBufsize(unsigned int bytes) {
  const int value = static_cast<int>(bytes);
  return SetOption(SOL_SOCKET, SO_SNDBUF, &value, sizeof(value));
}

bool CTcpClientSocket::SetRecvBufsize(unsigned int bytes) {
  const int value = static_cast<int>(bytes);
  return SetOption(SOL_SOCKET, SO_RCVBUF, &value, sizeof(value));
}

// Once set, a Send that runs out of time fails like any other and closes the connection. Zero for
// both values means no limit.
bool CTcpClientSocket::SetSendTimeout(int seconds, int microseconds) {
  const timeval value{seconds, microseconds};
  return SetOption(SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value));
}

int CTcpClientSocket::GetDescriptor() const {
  const DescriptorRef descriptor = Current();
  return descriptor ? descriptor->fd : -1;
}

CTcpClientSocket::DescriptorRef CTcpClientSocket::Current() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The copy is made under the lock and keeps the descriptor open after the lock is released.
  return m_descriptor;
}

void CTcpClientSocket::CloseIfCurrent(const DescriptorRef& descriptor) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // When two threads fail on the same connection, the second finds it already gone. After a new
  // Create, a late failure on the old descriptor leaves the new one alone.
  if (m_descriptor != descriptor) return;
  m_valid = false;
  Abort(descriptor->fd);
  m_descriptor.reset();
}

// Shutting down wakes every thread blocked on the descriptor; a linger time of 0 makes the
// final close reset the connection instead of draining it.
void CTcpClientSocket::Abort(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  const linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
}

bool CTcpClientSocket::SetOption(int level, int name, const void* value, unsigned int size) {
  const DescriptorRef descriptor = Current();
  if (!descriptor) return false;
  if (::setsockopt(descriptor->fd, level, name, value, size) == 0) return true;
  CloseIfCurrent(descriptor);
  return false;
}
