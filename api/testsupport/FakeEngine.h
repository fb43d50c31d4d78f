// Test helper: a scripted stand-in for the engine's command server. It listens on 127.0.0.1 at the
// command port, serves one connection at a time (a new one replaces the old), cuts what arrives
// into packets and either hands each to a responder or queues it for the test to take.
//
// Every wait is bounded by a generous limit so that a broken test fails instead of hanging; none
// asserts on time.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ByteCoding.h"
#include "CommandChannel.h"

namespace ventrix_api::testing {

inline constexpr std::chrono::seconds kWaitLimit{20};

// One packet as it travelled: the whole bytes, header first.
struct Packet {
  std::string bytes;

  API_PKT head() const { return GetFixed<API_PKT>(bytes, 0); }
  std::string body() const { return bytes.substr(sizeof(API_PKT)); }
};

// A packet with the given header fields and body; attrlen is the body's length unless given.
inline std::string MakePacket(uint16_t code, uint32_t callbackid, const std::string& body,
                              std::optional<uint32_t> attrlen = std::nullopt,
                              uint16_t version = kApiVersion) {
  const API_PKT head{version, code, callbackid, attrlen.value_or(static_cast<uint32_t>(body.size())), 0};
  return std::string(reinterpret_cast<const char*>(&head), sizeof head) + body;
}

// A reply body that holds only the result.
inline std::string RetBody(int32_t ret) {
  return std::string(reinterpret_cast<const char*>(&ret), sizeof ret);
}

// The reply to a request: code - 0xE000, the request's number.
inline std::string ReplyTo(const Packet& request, const std::string& body) {
  return MakePacket(static_cast<uint16_t>(request.head().code - kApiReplyOffset), request.head().callbackid,
                    body);
}

inline std::string StopNotice() { return MakePacket(kApiStopNotice, 0, std::string(1, '\0')); }

class FakeEngine {
 public:
  // Runs on the server thread for each packet; may call Send.
  using Responder = std::function<void(FakeEngine&, const Packet&)>;

  explicit FakeEngine(unsigned short port = kEnginePort, Responder responder = nullptr)
      : m_responder(std::move(responder)) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_listening = ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::listen(m_listenFd, 16) == 0;
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0) m_listening = false;
    if (m_listening) m_thread = std::thread([this] { Run(); });
  }

  ~FakeEngine() {
    if (m_thread.joinable()) {
      const char stop = 0;
      (void)!::write(m_wakePipe[1], &stop, 1);
      m_thread.join();
    }
    CloseConnection();
    ::close(m_listenFd);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
  }
  FakeEngine(const FakeEngine&) = delete;
  FakeEngine& operator=(const FakeEngine&) = delete;

  // False when the port could not be bound (another engine or test holds it).
  bool IsListening() const { return m_listening; }

  // The next packet not taken by a responder, or none within the limit.
  std::optional<Packet> NextRequest(std::chrono::milliseconds limit = kWaitLimit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, limit, [this] { return !m_requests.empty(); })) return std::nullopt;
    Packet packet = std::move(m_requests.front());
    m_requests.pop_front();
    return packet;
  }

  // Writes bytes on the current connection.
  bool Send(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    const int fd = CurrentFd();
    std::size_t sent = 0;
    while (fd >= 0 && sent < bytes.size()) {
      const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (count <= 0) return false;
      sent += static_cast<std::size_t>(count);
    }
    return fd >= 0;
  }

  // Connections accepted so far.
  int Connections() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
  }
  bool WaitForConnections(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kWaitLimit, [&] { return m_connections >= count; });
  }
  // True once the client has ended the current connection.
  bool WaitForPeerClose() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kWaitLimit, [this] { return m_peerClosed; });
  }

 private:
  int CurrentFd() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connFd;
  }

  void CloseConnection() {
    std::lock_guard<std::mutex> sendLock(m_sendMutex);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_connFd >= 0) ::close(m_connFd);
    m_connFd = -1;
  }

  void Run() {
    std::string received;
    for (;;) {
      const int connFd = CurrentFd();
      pollfd fds[3] = {{m_wakePipe[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}, {connFd, POLLIN, 0}};
      if (::poll(fds, connFd >= 0 ? 3 : 2, -1) < 0) continue;
      if (fds[0].revents) return;
      if (fds[1].revents & POLLIN) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          CloseConnection();
          received.clear();
          std::lock_guard<std::mutex> lock(m_mutex);
          m_connFd = fd;
          m_peerClosed = false;
          ++m_connections;
          m_changed.notify_all();
        }
        continue;
      }
      if (connFd >= 0 && fds[2].revents) ReadFrom(connFd, received);
    }
  }

  void ReadFrom(int fd, std::string& received) {
    char chunk[65536];
    const ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
    if (count <= 0) {
      CloseConnection();
      std::lock_guard<std::mutex> lock(m_mutex);
      m_peerClosed = true;
      m_changed.notify_all();
      return;
    }
    received.append(chunk, static_cast<std::size_t>(count));
    while (received.size() >= sizeof(API_PKT)) {
      const std::size_t size = sizeof(API_PKT) + Packet{received.substr(0, sizeof(API_PKT))}.head().attrlen;
      if (received.size() < size) return;
      Packet packet{received.substr(0, size)};
      received.erase(0, size);
      if (m_responder) {
        m_responder(*this, packet);
      } else {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(std::move(packet));
        m_changed.notify_all();
      }
    }
  }

  Responder m_responder;
  int m_listenFd = -1;
  int m_wakePipe[2] = {-1, -1};
  bool m_listening = false;
  std::thread m_thread;

  std::mutex m_sendMutex;  // one writer at a time; taken before m_mutex
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_connFd = -1;
  int m_connections = 0;
  bool m_peerClosed = false;
  std::deque<Packet> m_requests;
};

}  // namespace ventrix_api::testing
