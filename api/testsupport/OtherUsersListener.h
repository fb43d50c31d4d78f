// Test helper: a listener of another user (uid 65534) on a loopback port, in a child process,
// that takes every connection made to it and counts the bytes that arrive on them. Finish() ends
// it and says whether any byte reached it.
//
// Needs root and uid 65534 (Unavailable() says why not, for GTEST_SKIP). The child makes system
// calls only; its waits are bounded, so that a broken test fails instead of hanging.
//
// Thread safety: one object per test thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/core/testsupport/OtherUserProcess.h"

namespace ventrix_api::testing {

class OtherUsersListener {
 public:
  // The child's exit statuses.
  static constexpr int kNothingReceived = 0;
  static constexpr int kCannotListen = 1;
  static constexpr int kBytesReceived = 3;

  static std::string Unavailable() { return kc::testing::OtherUserProcess::Unavailable(); }

  // Listens on 127.0.0.1:port (0: a port the kernel picks); Port() is 0 when that failed.
  explicit OtherUsersListener(unsigned short port) {
    int portPipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(m_done) != 0) return;
    m_process.Start([&] {
      ::close(portPipe[0]);
      ::close(m_done[1]);  // so that the parent's close alone ends the wait
      return Serve(port, portPipe[1], m_done[0]);
    });
    ::close(portPipe[1]);
    ::close(m_done[0]);
    m_done[0] = -1;
    unsigned short got = 0;
    if (::read(portPipe[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got)) m_port = got;
    ::close(portPipe[0]);
  }
  ~OtherUsersListener() { Finish(); }
  OtherUsersListener(const OtherUsersListener&) = delete;
  OtherUsersListener& operator=(const OtherUsersListener&) = delete;

  unsigned short Port() const { return m_port; }

  // Ends the listener: kNothingReceived when no byte arrived on any connection, kBytesReceived
  // when some did, kCannotListen, or -1.
  int Finish() {
    if (m_done[1] >= 0) {
      ::close(m_done[1]);
      m_done[1] = -1;
    }
    if (m_result == kUnfinished) m_result = m_process.Wait();
    return m_result;
  }

 private:
  static constexpr int kUnfinished = -2;

  // The child: listen, tell the port, then take connections and read them until the parent
  // closes its end of done (at most 60 s).
  static int Serve(unsigned short port, int portOut, int done) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const int on = 1;  // earlier tests' connections to the port may linger in TIME_WAIT
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return kCannotListen;
    const unsigned short bound = ntohs(address.sin_port);
    if (::write(portOut, &bound, sizeof bound) != static_cast<ssize_t>(sizeof bound)) return kCannotListen;
    ::close(portOut);

    constexpr int kMaxConnections = 32;
    pollfd watched[kMaxConnections + 2] = {};
    watched[0] = {done, POLLIN, 0};
    watched[1] = {listener, POLLIN, 0};
    int count = 2;
    long received = 0;
    for (int rounds = 0; rounds < 600; ++rounds) {
      if (::poll(watched, count, 100) < 0) break;
      if (watched[0].revents != 0) break;  // the parent is done
      if ((watched[1].revents & POLLIN) && count < kMaxConnections + 2) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        if (connection >= 0) watched[count++] = {connection, POLLIN, 0};
      }
      for (int i = 2; i < count; ++i) {
        if (watched[i].fd < 0 || watched[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t got = ::recv(watched[i].fd, buffer, sizeof buffer, 0);
        if (got > 0) {
          received += got;
        } else if (got == 0 || errno != EAGAIN) {
          ::close(watched[i].fd);
          watched[i].fd = -1;  // poll skips it from now on
        }
      }
    }
    return received > 0 ? kBytesReceived : kNothingReceived;
  }

  kc::testing::OtherUserProcess m_process;
  int m_done[2] = {-1, -1};
  unsigned short m_port = 0;
  int m_result = kUnfinished;
};

}  // namespace ventrix_api::testing
