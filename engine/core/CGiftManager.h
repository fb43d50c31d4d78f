// The peer listener: listens on a random free TCP port of [7500, 9000] on all addresses and
// gives every peer that connects a CGiftDataSocket, which answers the peer's block reads from
// the blocks the engine holds (the block cache and downloaded local files). It also opens the
// reverse connections the block directory asks for. It keeps at most kMaxPeers connections, and
// at most kMaxPeersPerAddress of them with one address, so that one host of the network cannot
// take every slot (a peer that connects beyond either is closed at once). It closes a peer
// connection on which nothing moves either way within the idle limit (see CGiftDataSocket).
//
// Threads: constructed and destroyed on the command server's thread; accepts and socket events
// run on the I/O thread; ReverseConn comes from the block directory's thread. The socket manager
// guards its own list; the resource manager guards the blocks.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "CAcceptor.h"
#include "CDataSockManager.h"
#include "CGiftDataSocket.h"
#include "DrdIpInfo.h"

class CGiftManager : public CAcceptor {
 public:
  // Ports drawn before giving up, when a drawn port is taken before the listener binds it.
  static constexpr int kListenAttempts = 10;
  // Connections kept at once, accepted and reverse ones together.
  static constexpr unsigned int kMaxPeers = 64;
  // Connections kept at once with one IPv4 address: a quarter of the slots.
  static constexpr unsigned int kMaxPeersPerAddress = kMaxPeers / 4;
  // How long an accepted peer may go without traffic either way.
  static constexpr std::chrono::milliseconds kIdleLimit{5000};

  // Starts listening, with one socket waiting in accept; GetLocalPort() is 0 when no port
  // could be listened on.
  explicit CGiftManager(std::chrono::milliseconds idleLimit = kIdleLimit);
  ~CGiftManager() override;

  void OnAccept(std::shared_ptr<CAsyncTcpSocket> peer) override;

  // A socket closed or failed to connect: it leaves the socket manager.
  void OnSocketClose(unsigned int socketId);
  // The block of offset (at most size bytes, and never more than one block) into buffer, its
  // length into n; true when bytes were read.
  bool ReadResource(unsigned long long fileNo, unsigned long long offset, unsigned int size,
                    unsigned char* buffer, unsigned int& n);
  // The file's block bitmap into buffer, which holds CGiftDataSocket::kMaxBitmapBytes; its
  // byte count, capped to that, into length.
  bool ReadBitmapInfo(unsigned long long fileNo, unsigned char* buffer, unsigned short& length);
  bool IsExistFileNo(unsigned long long fileNo);
  // Connects to a peer that asked for a reverse connection; the socket sends key once connected.
  void ReverseConn(const ST_DRD_IP_INFO& peer, int key);

  unsigned short GetLocalPort() const { return m_localPort; }
  // Sockets connected or connecting, not counting the one waiting in accept.
  unsigned int GetSocketCnt() { return m_socketManager->GetSocketCnt(); }

 private:
  std::shared_ptr<CGiftDataSocket> NewSocket(unsigned int mode, unsigned int reverseKey = 0);

  const std::chrono::milliseconds m_idleLimit;
  std::atomic<unsigned short> m_localPort{0};  // read by accepts that may come during construction
  std::unique_ptr<CDataSockManager> m_socketManager = std::make_unique<CDataSockManager>();
  const std::shared_ptr<CGiftManagerLink> m_link = std::make_shared<CGiftManagerLink>();
};
