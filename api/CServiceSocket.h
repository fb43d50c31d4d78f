// The client API library's threaded TCP client: a receive thread that connects, cuts the byte
// stream into packets and reconnects, and a send thread that drains a queue of packets copied into
// a fixed pool of buffers, each with its own deadline.
//
// Unlike the engine's service socket it gives up: after six failed connects in a row (one every
// five pauses) it reports OnConnect(-1) and its receive thread ends. Stop makes both threads close
// the connection and report OnClose(0).
//
// Use: construct, CreateSendMemPool, SetRecvBufSize, Start; Stop before destruction (a subclass
// calls Stop in its own destructor, since the threads call its overrides).
//
// Threads: OnConnect, OnReceive and the receive thread's OnClose run on the receive thread;
// OnSendTimeout and the send thread's OnClose on the send thread. SendCommand, IsConnected and
// Stop may be called from any thread, Stop also from the callbacks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CMemoryPool.h"
#include "CTcpClientSocket.h"

namespace ventrix_api {

class CServiceSocket {
 public:
  static constexpr unsigned int kMaxFailedConnects = 6;
  static constexpr int kPausesBetweenConnects = 5;
  static constexpr std::chrono::milliseconds kPause{1000};
  static constexpr int kSendTimeoutSeconds = 4;

  CServiceSocket();
  virtual ~CServiceSocket();
  CServiceSocket(const CServiceSocket&) = delete;
  CServiceSocket& operator=(const CServiceSocket&) = delete;

  // Bytes needed before GetProtocolSize can read a packet's size.
  virtual unsigned int GetMinimumProtocolSize() = 0;
  // Size of the packet starting at header; 0 when it cannot be taken (the connection is closed).
  virtual unsigned int GetProtocolSize(unsigned char* header) = 0;
  // err 0 after each successful connect; -1 when the receive thread gives up.
  virtual int OnConnect(int err) = 0;
  virtual int OnClose(int err) = 0;
  virtual int OnReceive(unsigned char* packet, unsigned int length) = 0;
  // A queued packet that was not sent: past its deadline, or its sending failed.
  virtual void OnSendTimeout(unsigned char* packet);

  // Allocates the receive buffer; only the first call has an effect.
  void SetRecvBufSize(unsigned int size);
  bool CreateSendMemPool(unsigned int bufferSize, unsigned int count);
  // Stores the peer's dotted IPv4 address and port and starts the threads not yet running. False
  // (and the socket stopped) when a thread cannot be created.
  bool Start(const char* host, unsigned short port);
  bool IsConnected() const { return m_connected; }
  // Queues a copy of the packet to be sent within timeoutMs; false when no pool buffer takes it.
  // A packet queued while there is no connection goes out at a later call, once connected.
  bool SendCommand(const unsigned char* packet, unsigned int length, unsigned int timeoutMs);
  // Ends both threads: the send thread closes the connection, which wakes the receive thread. A
  // call from one of the socket's own threads only asks them to end; a later call from another
  // thread (or the destructor) joins them.
  void Stop();

 protected:
  // pause: each of the pauses between two connect attempts; tests shorten it.
  explicit CServiceSocket(std::chrono::milliseconds pause);

 private:
  using SteadyClock = std::chrono::steady_clock;
  struct SendEntry {
    CMemoryBuffer* buffer;
    SteadyClock::time_point deadline;
  };

  bool StartThread(std::thread& thread, void (CServiceSocket::*body)());
  void RecvProc();
  void SendProc();
  bool ConnectAttempt();
  void PauseBeforeRetry();
  void Receive();
  void SendQueue();
  bool SendAll(const CMemoryBuffer& buffer);
  void DropExpired();
  void SignalSendThread();

  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_stopped{false};
  std::string m_host;
  unsigned short m_port = 0;
  const std::chrono::milliseconds m_pause;
  CTcpClientSocket m_socket;
  CMemoryPool m_sendPool;

  std::mutex m_queueMutex;
  std::deque<SendEntry> m_sendQueue;

  std::mutex m_threadMutex;  // guards m_sendSignalled; the pauses wait on it too
  std::condition_variable m_threadCondition;
  bool m_sendSignalled = false;

  std::mutex m_lifecycleMutex;  // serialises Start and the joins of Stop
  std::thread m_recvThread;
  std::thread m_sendThread;

  std::unique_ptr<unsigned char[]> m_recvBuffer;
  unsigned int m_recvBufSize = 0;
  unsigned int m_received = 0;  // touched by the receive thread only
  unsigned int m_failedConnects = 0;
};

}  // namespace ventrix_api
