// Test helper: a TCP peer on 127.0.0.1 that plays a scripted part on each connection it
// accepts, for tests that need a server to misbehave in ways an HTTP server library will not.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kc::testing {

class LoopbackPeer {
 public:
  // One accepted connection, as the script sees it.
  class Connection {
   public:
    Connection(LoopbackPeer& peer, int socket) : peer_(peer), socket_(socket) {}
    // Reads up to the blank line that ends a request's header and returns what it read, or
    // "" when the connection closed first.
    std::string readRequest();
    void send(const std::string& bytes);
    void pause(std::chrono::milliseconds duration);
    // Keeps the connection open, saying nothing, until the peer is destroyed.
    void holdOpen();

   private:
    LoopbackPeer& peer_;
    int socket_;
  };
  using Script = std::function<void(Connection&)>;

  // Listens on a port the kernel picks and runs script on every connection, each on a thread
  // of its own; the connection closes when the script returns.
  explicit LoopbackPeer(Script script);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  std::string url(const std::string& path = "/") const;
  // Blocks until count requests have been read by Connection::readRequest().
  void waitForRequests(int count);

 private:
  void acceptLoop();
  void countRequest();

  Script script_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  int requestsRead_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// A port on 127.0.0.1 that is bound but not listening, so every connection to it is refused.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  std::string url() const;

 private:
  int socket_ = -1;
  uint16_t port_ = 0;
};

}  // namespace kc::testing
