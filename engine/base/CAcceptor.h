// Listens on a TCP port and accepts one peer into a given asynchronous socket per AcceptPeer
// call. The peer is handed to OnAccept and then told that it is connected (its OnConnect). A
// subclass that keeps listening calls AcceptPeer again, with a fresh peer, from its OnAccept.
//
// Thread safety: AcceptPeer and Halt may be called from any thread, OnAccept included. After
// Halt() returns no OnAccept runs any more and the port is closed, also when an OnAccept that was
// running meanwhile asked for the next peer; only a later AcceptPeer listens again. A subclass
// halts in its own destructor, since OnAccept is its override.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "CAsyncTcpSocket.h"
#include "IO_SERVICE_EX.h"

class CAcceptor {
 public:
  static constexpr int kBacklog = 128;

  // listenAddress: the local address to listen on, all IPv4 addresses unless given.
  explicit CAcceptor(std::string listenAddress = "0.0.0.0");
  virtual ~CAcceptor();
  CAcceptor(const CAcceptor&) = delete;
  CAcceptor& operator=(const CAcceptor&) = delete;

  virtual void OnAccept(std::shared_ptr<CAsyncTcpSocket> peer) = 0;

  // Starts listening on port on the first call, then starts one accept into peer, which must be
  // unconnected. False (and logged) when peer is null or connected or the port cannot be used.
  bool AcceptPeer(std::shared_ptr<CAsyncTcpSocket> peer, unsigned short port);
  // Stops listening; the pending accept ends as aborted.
  void Halt();
  // The port listened on (the one the system chose for port 0); 0 when not listening.
  unsigned short GetListenPort() const;

 private:
  // What a pending accept reaches its acceptor through: cleared by Halt, so that a completion
  // arriving later, or while the acceptor is being destroyed, never calls into it.
  struct Link {
    explicit Link(CAcceptor* owner) : owner(owner) {}
    std::recursive_mutex mutex;  // held while a completion runs
    CAcceptor* owner;
  };

  void Handle_Accept(const std::shared_ptr<CAsyncTcpSocket>& peer, const boost::system::error_code& error);
  bool Listen(unsigned short port);

  std::atomic<bool> m_halted{true};
  const std::string m_listenAddress;
  mutable std::mutex m_mutex;  // guards m_acceptor, m_service, m_link and m_halting
  // Set while Halt waits for a running completion; AcceptPeer is refused meanwhile.
  bool m_halting = false;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> m_acceptor;
  IO_SERVICE_EX* m_service = nullptr;
  std::shared_ptr<Link> m_link;
};
