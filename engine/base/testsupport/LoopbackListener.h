// Test helpers for the socket tests: a plain blocking TCP listener on 127.0.0.1 at a port the
// kernel picks, the server end of a connection it accepted, and a wait for a condition.
//
// Every wait is bounded by a generous limit so that a broken test fails instead of hanging; none
// of them asserts on time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace kc::testing {

inline constexpr std::chrono::seconds kWaitLimit{20};

// Polls until the condition holds or the wait limit passes; returns the condition's last value.
inline bool WaitUntil(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + kWaitLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The server end of one accepted connection.
class LoopbackConnection {
 public:
  explicit LoopbackConnection(int fd = -1) : m_fd(fd) {}
  ~LoopbackConnection() { Close(); }
  LoopbackConnection(LoopbackConnection&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  LoopbackConnection& operator=(LoopbackConnection&& other) noexcept {
    Close();
    m_fd = std::exchange(other.m_fd, -1);
    return *this;
  }

  bool IsOpen() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }

  bool Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t count = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (count <= 0) return false;
      sent += static_cast<size_t>(count);
    }
    return true;
  }

  // Reads until `length` bytes are in, the peer ends the connection or the wait limit passes.
  std::string Receive(size_t length) {
    std::string bytes;
    char chunk[65536];
    while (bytes.size() < length && WaitReadable()) {
      const ssize_t count = ::recv(m_fd, chunk, std::min(sizeof(chunk), length - bytes.size()), 0);
      if (count <= 0) break;
      bytes.append(chunk, static_cast<size_t>(count));
    }
    return bytes;
  }

  // True once the peer has ended the connection (orderly or by a reset); data still arriving
  // before that is read and dropped.
  bool WaitForPeerClose() {
    char chunk[4096];
    while (WaitReadable()) {
      const ssize_t count = ::recv(m_fd, chunk, sizeof(chunk), 0);
      if (count == 0 || (count < 0 && errno != EINTR)) return true;
    }
    return false;
  }

  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  bool WaitReadable() {
    pollfd wait{m_fd, POLLIN, 0};
    return ::poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(kWaitLimit).count())) == 1;
  }

  int m_fd;
};

// A TCP socket bound to 127.0.0.1 at a kernel-chosen port. Until Listen() it refuses every
// connection on that port, which stands for a server that is down.
class LoopbackListener {
 public:
  explicit LoopbackListener(bool listenNow = true) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    if (listenNow) Listen();
  }
  ~LoopbackListener() { ::close(m_fd); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  void Listen() { ::listen(m_fd, 16); }
  unsigned short port() const { return m_port; }

  // The next connection, or a closed one when none came within the limit.
  LoopbackConnection Accept(std::chrono::milliseconds limit = kWaitLimit) {
    pollfd wait{m_fd, POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(limit.count())) != 1) {
      return LoopbackConnection();
    }
    return LoopbackConnection(::accept(m_fd, nullptr, nullptr));
  }

 private:
  int m_fd;
  unsigned short m_port;
};

// A blocking client connection to 127.0.0.1:port, for tests that need a peer to connect in.
inline LoopbackConnection ConnectToLoopback(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return LoopbackConnection();
  }
  return LoopbackConnection(fd);
}

}  // namespace kc::testing
