// The threaded TCP client under every long-lived service connection, the engine's and the API
// library's: a receive thread that connects, reconnects and cuts the byte stream into frames by
// asking the subclass for frame sizes, and a send thread that drains a queue of packets copied
// into a fixed pool of buffers, each packet with its own deadline.
//
// The two kinds of connection differ only in what ServiceSocketPolicy says (when to give up
// connecting, how long to pause between connects, what becomes of packets queued while there is
// no connection) and in which of the notifications below they act on. CServiceSocket of the
// engine and CServiceSocket of the API library turn these notifications into their own
// callbacks.
//
// Use: construct, CreateSendMemPool, SetRecvBufSize, Start; Stop before destruction. A subclass
// calls Stop() in its own destructor, since the threads call its overrides.
//
// Threads: AdmitsPeer, Connected, ConnectsGivenUp, ConnectionLost, FrameReceived and the receive thread's
// Stopped run on the receive thread; OnSendTimeout and the send thread's Stopped on the send
// thread (OnSendTimeout with the queue lock held when a packet is failed for want of a
// connection, so it must not queue a packet; with sendOnCallersThread, OnSendTimeout of a packet
// written on the caller's thread runs there). With callersReadReplies, FrameReceived also runs
// on a thread inside ReceiveWhile, for the frames DeliversOnCallersThread lets it have; frames
// are handed over one at a time and in order whichever thread reads them. SendCommand,
// IsConnected, ReceiveWhile and Stop may be called from any thread, Stop also from the
// notifications.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CMemoryPool.h"
#include "CTcpClientSocket.h"

struct ServiceSocketPolicy {
  // Failed connects in a row after which the receive thread gives up (ConnectsGivenUp) and
  // ends; 0 tries until stopped.
  unsigned int maxFailedConnects = 0;
  // The pause after a failed connect; Stop ends it early.
  std::chrono::milliseconds reconnectPause{5000};
  // True: a packet queued while there is no connection waits (until its deadline) and goes out
  // at a SendCommand after the next connect. False: it fails through OnSendTimeout at once, and
  // a connect or a lost connection wakes the send thread.
  bool holdSendsWhileDisconnected = false;
  // True: a packet that finds the connection up and nothing queued or being sent is written on
  // the caller's thread at once, sparing the hand-off to the send thread (a thread wake-up on
  // every request). Only for owners whose OnSendTimeout may run on the caller's thread.
  bool sendOnCallersThread = false;
  // True: a thread waiting for a reply may read the connection itself (ReceiveWhile), so that the
  // reply wakes that thread at once instead of the receive thread, which would then have to wake
  // it in turn. The receive thread stays off the connection while a caller reads and for a short
  // lease after, so that back-to-back calls do not disturb it.
  bool callersReadReplies = false;
};

class CServiceSocketBase {
 public:
  static constexpr int kSendTimeoutSeconds = 4;

  explicit CServiceSocketBase(const ServiceSocketPolicy& policy);
  virtual ~CServiceSocketBase();
  CServiceSocketBase(const CServiceSocketBase&) = delete;
  CServiceSocketBase& operator=(const CServiceSocketBase&) = delete;

  // Bytes needed before GetProtocolSize can read a frame's size (the header size).
  virtual unsigned int GetMinimumProtocolSize() = 0;
  // Size of the frame starting at data; 0 when it is not a valid frame. A frame smaller than the
  // minimum or larger than the receive buffer is refused too.
  virtual unsigned int GetProtocolSize(unsigned char* data) = 0;
  // A queued packet that was not sent: expired, failed, or dropped while disconnected.
  virtual void OnSendTimeout(unsigned char* data);

  bool CreateSendMemPool(unsigned int size, unsigned int count);
  // Allocates the receive buffer; only the first call has an effect.
  void SetRecvBufSize(unsigned int size);
  // Stores the server's dotted IPv4 address and port and starts the threads not yet running.
  // False (logged) without a receive buffer; false (logged, and the stop flag set) when a thread
  // cannot be created.
  bool Start(const char* host, unsigned short port);
  // Queues a copy of the packet to be sent within timeoutMs. False (and logged) when the packet
  // does not fit a pool buffer or no buffer is free.
  bool SendCommand(const unsigned char* data, unsigned int length, unsigned int timeoutMs);
  bool IsConnected() const { return m_connected; }
  // With callersReadReplies: reads the connection on the calling thread and hands each whole
  // frame to FrameReceived there, while waiting() is true, the connection is up and the deadline
  // has not passed. It leaves to the receive thread a frame that DeliversOnCallersThread refuses
  // (and the frames after it), and a connection found lost or unusable. True when waiting()
  // turned false; otherwise (the policy off, no connection, the deadline, something left to the
  // receive thread) the caller waits for the receive thread to deliver what it still expects.
  // Several callers may wait at once: one reads while the others wait for the connection and look
  // at waiting() every kReplyPoll meanwhile, since the reader hands on their replies too. A
  // caller that gets the connection first hands on the whole frames already in the buffer, and
  // steps out at once when they hold what another caller left to the receive thread; that thread
  // takes what is left to it at once, however many callers still wait.
  //
  // While the connection's replies have been coming within twice kReplyPoll, a caller polls the
  // connection for kReplyPoll before it sleeps: a sleeping thread woken on a virtual machine
  // whose idle processors halt runs again only tens of microseconds later, which is most of a
  // quick reply's time. A reply that took longer turns the polling off until one comes quickly
  // again (twice, since a reply timed while the caller slept includes its late wake).
  bool ReceiveWhile(const std::function<bool()>& waiting, std::chrono::steady_clock::time_point deadline);
  // Hands each whole frame at the start of data to FrameReceived and returns the bytes they took,
  // or -1 at a frame whose size GetProtocolSize refuses or that does not fit the receive buffer.
  // The threads that read the connection deliver the same way; tests and fuzzers feed bytes
  // through it.
  int DeliverFrames(unsigned char* data, unsigned int length);
  // Ends the connection and both threads. Packets still queued stay queued, without
  // OnSendTimeout. From a notification it only asks the threads to end; they are joined by a
  // later Stop from another thread or by the destructor.
  void Stop();

 protected:
  // After each TCP connect, before the connection counts as up and before a byte goes either
  // way: false refuses the far end, and the connection is closed and counts as a failed connect.
  virtual bool AdmitsPeer(int /*fd*/) { return true; }
  // After each successful connect.
  virtual void Connected() = 0;
  // The policy's limit of failed connects was reached; the receive thread ends after it.
  virtual void ConnectsGivenUp() {}
  // A connection that was up is found lost (closed by the server, failed, or dropped for an
  // invalid frame); not called when Stop ends it.
  virtual void ConnectionLost() {}
  // One complete frame.
  virtual void FrameReceived(unsigned char* data, unsigned int length) = 0;
  // Each thread, on its way out after Stop (the receive thread not when it gave up before).
  virtual void Stopped() {}
  // With callersReadReplies: false for a frame that only the receive thread may be handed.
  virtual bool DeliversOnCallersThread(const unsigned char* /*frame*/, unsigned int /*length*/) {
    return true;
  }

 private:
  using SteadyClock = std::chrono::steady_clock;
  static constexpr std::chrono::microseconds kReplyPoll{200};
  struct SSendMsg {
    CMemoryBuffer* buffer;
    SteadyClock::time_point deadline;
  };

  bool StartThread(std::thread& thread, void (CServiceSocketBase::*body)(), const char* failure);
  void RecvProc();
  void SendProc();
  bool Connect();
  // False when the policy's limit of failed connects is reached.
  bool PauseAfterFailedConnect();
  void Receive();
  // One read of what the connection holds now, and the delivery of the whole frames; under the
  // read lock. False when what is left is the receive thread's: a frame a caller may not be
  // handed, or a connection found lost or unusable.
  bool ReadAvailable(bool onCallersThread);
  // Delivers the whole frames at the start of the receive buffer; under the read lock. False as
  // ReadAvailable.
  bool DeliverReceived(bool onCallersThread);
  int DeliverFrames(unsigned char* data, unsigned int length, bool onCallersThread,
                    bool& leftToReceiveThread);
  void LoseConnection();
  bool ParkRequested();
  void WakeReceiveThread();
  // The receive thread keeps off the connection while callers read and for the lease after,
  // then delivers what they left to it.
  void ParkWhileCallersRead();
  void Send();
  // Writes the packet now when the policy allows it and the send thread has nothing to do; false
  // when it must be queued instead.
  bool SendOnCallersThread(CMemoryBuffer* buffer);
  void CleanUpTimeout();
  bool SendAll(const CMemoryBuffer& buffer);
  void DropConnection();
  void WakeSendThread();
  void EndRecvThread();
  void DiscardReceived() { m_received = 0; }

  const ServiceSocketPolicy m_policy;
  std::atomic<bool> m_connected{false};
  std::atomic<bool> m_stop{false};
  std::string m_host;
  unsigned short m_port = 0;
  CTcpClientSocket m_socket;
  CMemoryPool m_sendPool;

  std::mutex m_queueMutex;
  std::deque<SSendMsg> m_sendQueue;
  bool m_writing = false;  // a packet is being written; guarded by m_queueMutex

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

  // Guards the receive buffer and m_received, which the receive thread and callers in
  // ReceiveWhile share (and DeliverFrames' callers before Start), and m_repliesComeQuickly.
  std::timed_mutex m_readMutex;
  bool m_repliesComeQuickly = true;
  std::unique_ptr<unsigned char[]> m_recvBuffer;
  unsigned int m_received = 0;
  unsigned int m_recvBufSize = 0;
  unsigned int m_failedConnects = 0;  // the receive thread's own

  // With callersReadReplies: wakes the receive thread from its wait for data when a caller left
  // it a frame or a lost connection; -1 otherwise.
  int m_wakeFd = -1;
  std::mutex m_parkMutex;  // guards m_parked, m_callersReading, m_parkedUntil, m_leftToReceiveThread
  std::condition_variable m_parkCondition;
  bool m_parked = false;  // set by a reading caller, cleared by the receive thread
  int m_callersReading = 0;
  // A caller left a frame or a lost connection to the receive thread, which then stops parking.
  bool m_leftToReceiveThread = false;
  SteadyClock::time_point m_parkedUntil;
};
