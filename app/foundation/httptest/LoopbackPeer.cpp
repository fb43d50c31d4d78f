/*
 * Plays a scripted server on real loopback sockets: one thread accepts connections and starts a
 * further thread for each, which runs the script and then closes its socket. One mutex guards the
 * request count, the stop flag and the list of threads, and one condition variable announces
 * changes to the first two. Destroying the peer sets the flag, wakes what waits on it and joins
 * the threads, so a script has to return for destruction to finish.
 */
#include "LoopbackPeer.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kc::testing {

namespace {

// A TCP socket bound to 127.0.0.1 on a port the kernel picks; returns the port.
uint16_t bindLoopback(int socket) {
  // The zeroed port asks the kernel for a free one; getsockname() then writes the port it chose
  // into the same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot bind a loopback port");
  return ntohs(address.sin_port);
}

std::string loopbackUrl(uint16_t port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace

std::string LoopbackPeer::Connection::readRequest() {
  std::string received;
  char buffer[4096];
  // A header may arrive in several pieces, even with the blank line split between two, so the
  // search covers all that was received.
  while (received.find("\r\n\r\n") == std::string::npos) {
    const ssize_t count = recv(socket_, buffer, sizeof buffer, 0);
    // Zero means the other side closed and a negative count an error; neither counts as a request
    // read.
    if (count <= 0) return {};
    received.append(buffer, static_cast<size_t>(count));
  }
  peer_.countRequest();
  return received;
}

// MSG_NOSIGNAL turns a write to a connection the client has closed into an error return instead of
// a SIGPIPE, which would end the test process.
void LoopbackPeer::Connection::send(const std::string& bytes) {
  ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void LoopbackPeer::Connection::pause(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

void LoopbackPeer::Connection::holdOpen() {
  std::unique_lock lock(peer_.mutex_);
  peer_.changed_.wait(lock, [this] { return peer_.stopping_; });
}

LoopbackPeer::LoopbackPeer(Script script) : script_(std::move(script)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  port_ = bindLoopback(listener_);
  if (listen(listener_, 16) != 0) throw std::runtime_error("cannot listen");
  // Started last, because the thread uses the listener at once.
  acceptor_ = std::thread(&LoopbackPeer::acceptLoop, this);
}

LoopbackPeer::~LoopbackPeer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  shutdown(listener_, SHUT_RDWR);  // makes the blocked accept() return
  // The acceptor is joined before the list is walked, since it is the one that appends to it.
  acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  close(listener_);
}

std::string LoopbackPeer::url(const std::string& path) const { return loopbackUrl(port_, path); }

// The count runs over all connections since the peer was made, so a second wait must ask for the
// total and not for the additional requests.
void LoopbackPeer::waitForRequests(int count) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return requestsRead_ >= count; });
}

void LoopbackPeer::acceptLoop() {
  for (;;) {
    const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) return;
    // Held across the check and the append, so a connection accepted after the flag is set is
    // closed without running the script.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      close(socket);
      return;
    }
    connections_.emplace_back([this, socket] {
      Connection connection(*this, socket);
      script_(connection);
      close(socket);
    });
  }
}

void LoopbackPeer::countRequest() {
  {
    std::lock_guard lock(mutex_);
    ++requestsRead_;
  }
  changed_.notify_all();
}

ClosedPort::ClosedPort() {
  socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Keeping the socket bound reserves the port while the object lives, so no other listener is
  // given it.
  port_ = bindLoopback(socket_);
}

ClosedPort::~ClosedPort() { close(socket_); }

std::string ClosedPort::url() const { return loopbackUrl(port_, "/"); }

}  // namespace kc::testing
