// The data sockets of one open file (or of the peer listener), in the order they were
// attached: picks a socket for a request, finds one by id, closes them one at a time or all at
// once. A picked socket is returned as a shared reference, so it stays valid after the lock.
//
// Thread-safe: one recursive mutex guards the list, since callers nest (the handler calls in
// under its own lock, and an owner's reaction may attach a socket during a pick).
#pragma once

#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "CDataSocket.h"

class CDataSockManager {
 public:
  CDataSockManager() = default;
  virtual ~CDataSockManager();
  CDataSockManager(const CDataSockManager&) = delete;
  CDataSockManager& operator=(const CDataSockManager&) = delete;

  void AttatchDataSocket(const std::shared_ptr<CDataSocket>& socket);
  void DattatchDataSocket(const std::shared_ptr<CDataSocket>& socket);
  // Stores the error as the socket's and closes it; its close event follows on the I/O thread.
  void CloseSocket(const std::shared_ptr<CDataSocket>& socket, int error);
  // stop: every socket is stopped without an event, forgets its owner and leaves the list.
  // Otherwise the first connected socket is closed, and the sockets before it that are not
  // connected (still connecting, or waiting for a peer) are stopped and leave the list at once,
  // since no close event would come for them. True when a close event is to come.
  bool CloseAllSocket(bool stop);

  unsigned int GetSocketCnt();
  unsigned int GetIdleSocketCnt();
  // The first socket that is ready and not busy.
  std::shared_ptr<CDataSocket> GetDataSocket();
  std::shared_ptr<CDataSocket> GetDataSocket(unsigned int socketId);
  // The first ready, idle socket that has the block of offset; count becomes the number of
  // ready sockets that have it (0: no ready socket has the block at all).
  std::shared_ptr<CDataSocket> GetDataSocket(unsigned long long offset, unsigned int& count);
  // The sockets whose far end leaves the file's open unanswered for `limit` or longer.
  std::vector<std::shared_ptr<CDataSocket>> GetOpenOverdueSockets(std::chrono::steady_clock::time_point now,
                                                                  std::chrono::seconds limit);
  // Whether a socket connects or is connected to the IPv4 address, given in network byte order.
  bool IsConnectedtoSameIP(unsigned int address);
  // How many sockets connect or are connected to the IPv4 address, in network byte order.
  unsigned int GetSocketCntTo(unsigned int address);

 private:
  std::recursive_mutex m_mutex;
  std::list<std::shared_ptr<CDataSocket>> m_sockets;
};
