// Base of the engine's long-lived client connections to its servers.
//
// A receive thread connects, tries again every reconnect interval (5 s) while the server is
// unreachable, and cuts the byte stream into frames by asking the subclass for frame sizes. A send
// thread drains a queue of packets copied into a fixed pool of buffers, each packet with its own
// deadline. Packets queued while there is no connection, whose deadline passes before their turn
// or whose sending fails are handed back through OnSendTimeout.
//
// Use: construct, CreateSendMemPool, SetRecvBufSize, Start; Stop before destruction. A subclass
// calls Stop() in its own destructor, since the threads call its overrides.
//
// Threads: OnConnect, OnReceive and OnClose run on the receive thread, OnSendTimeout on the send thread
// (with the queue lock held when the packet is dropped for want of a connection, so it must not
// queue a packet). SendCommand, IsConnected and Stop may be called from any thread.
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

class CServiceSocket {
 public:
  static constexpr std::chrono::milliseconds kReconnectInterval{5000};
  static constexpr int kSendTimeoutSeconds = 4;

  CServiceSocket();
  virtual ~CServiceSocket();
  CServiceSocket(const CServiceSocket&) = delete;
  CServiceSocket& operator=(const CServiceSocket&) = delete;

  // Bytes needed before GetProtocolSize can read a frame's size (the header size).
  virtual unsigned int GetMinimumProtocolSize() = 0;
  // Size of the frame starting at data; 0 when it is not a valid frame. A frame larger than the
  // receive buffer is treated as invalid too.
  virtual unsigned int GetProtocolSize(unsigned char* data) = 0;
  // After each successful connect.
  virtual void OnConnect() = 0;
  // A connection that was up is found lost (closed by the server, failed, or dropped for an
  // invalid frame); not called when Stop ends it. Requests sent on it will get no reply.
  virtual void OnClose() = 0;
  // One complete frame.
  virtual void OnReceive(unsigned char* data, unsigned int length) = 0;
  // A queued packet that was not sent: expired, failed, or dropped while disconnected.
  virtual void OnSendTimeout(unsigned char* data);

  bool CreateSendMemPool(unsigned int size, unsigned int count);
  // Allocates the receive buffer; only the first call has an effect.
  void SetRecvBufSize(unsigned int size);
  // Stores the server's dotted IPv4 address and port and starts the threads not yet running.
  bool Start(const char* host, unsigned short port);
  // Queues a copy of the packet to be sent within timeoutMs. False (and logged) when the packet
  // does not fit a pool buffer or no buffer is free.
  bool SendCommand(const unsigned char* data, unsigned int length, unsigned int timeoutMs);
  bool IsConnected() const { return m_connected; }
  // Hands each whole frame at the start of data to OnReceive and returns the bytes they took, or
  // -1 at a frame whose size GetProtocolSize refuses or that exceeds the receive buffer. The
  // receive thread calls it on what it has read; tests and fuzzers feed bytes through it.
  int DeliverFrames(unsigned char* data, unsigned int length);
  // Ends the connection and both threads. Packets still queued stay queued, without
  // OnSendTimeout. From a callback it only asks the threads to end; they are joined by a later
  // Stop from another thread or by the destructor.
  void Stop();

 protected:
  // reconnectInterval: the pause after a failed connect; tests shorten it.
  explicit CServiceSocket(std::chrono::milliseconds reconnectInterval);

 private:
  using SteadyClock = std::chrono::steady_clock;
  struct SSendMsg {
    CMemoryBuffer* buffer;
    SteadyClock::time_point deadline;
  };

  bool StartThread(std::thread& thread, void (CServiceSocket::*body)(), const char* failure);
  void RecvProc();
  void SendProc();
  bool Connect();
  void Receive();
  void Send();
  void CleanUpTimeout();
  bool SendAll(const CMemoryBuffer& buffer);
  void DropConnection();
  void WakeSendThread();
  void DiscardReceived() { m_received = 0; }

  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_stop{false};
  std::string m_host;
  unsigned short m_port = 0;
  const std::chrono::milliseconds m_reconnectInterval;
  CTcpClientSocket m_socket;
  CMemoryPool m_sendPool;

  std::mutex m_queueMutex;
  std::deque<SSendMsg> m_sendQueue;

  std::mutex m_sendMutex;  // guards m_sendWanted, m_stopRequested and m_recvDone
  std::condition_variable m_sendCondition;
  bool m_sendWanted = false;
  // Ends the pause between connects early; tells Stop that the receive thread has ended.
  std::condition_variable m_stopCondition;
  bool m_stopRequested = false;
  bool m_recvDone = false;

  std::mutex m_lifecycleMutex;  // serialises Start and Stop
  std::thread m_sendThread;
  std::thread m_recvThread;

  std::unique_ptr<unsigned char[]> m_recvBuffer;
  unsigned int m_received = 0;
  unsigned int m_recvBufSize = 0;
};
