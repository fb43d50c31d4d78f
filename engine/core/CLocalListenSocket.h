// The listener of the command channel: a TCP socket on 127.0.0.1 whose accept thread hands every
// connection of the engine's own user to the command server; a connection whose far end belongs
// to another user, or to an owner the kernel cannot tell, is closed unread.
//
// Threads: created, started and stopped on the engine's caller thread; the accept thread only
// calls the command server's InsertClientSocket. StopAccepting joins that thread, so once it
// returns no connection can reach the command server any more.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

class CCmdSocket;

class CLocalListenSocket {
 public:
  // How long the accept thread waits for a connection before it looks at the running flag.
  static constexpr std::chrono::milliseconds kAcceptWait{250};
  // Receive and send time-out of every accepted connection.
  static constexpr int kClientTimeoutSeconds = 2;

  CLocalListenSocket() = default;
  // Stops accepting, then closes the listening descriptor.
  ~CLocalListenSocket();
  CLocalListenSocket(const CLocalListenSocket&) = delete;
  CLocalListenSocket& operator=(const CLocalListenSocket&) = delete;

  // 0; -1 for a negative port, -2 when the socket cannot be made, -3 when it cannot be bound.
  int Create(int port);
  // 0; -1 for a backlog below 1, -2 when listen fails.
  int Listen(int backlog);
  // Starts the accept thread for the command server: 0, or -1 when it cannot be started.
  int Accept(CCmdSocket* cmdSocket);
  // Clears the running flag, wakes the accept thread and joins it.
  void StopAccepting();

  int GetSocket() const { return m_fd; }

 private:
  int ProcessAccept();
  void HandOver(int client);

  int m_fd = -1;
  std::atomic<bool> m_running{false};
  std::thread m_thread;
  CCmdSocket* m_cmdSocket = nullptr;
};
