// One accepted connection of the command channel: its descriptor, the framing of the requests
// that arrive on it and the sending of its replies. A reply is written at once as far as the
// socket takes it; the rest waits in the connection's own queue, which the receive thread writes
// out as the peer reads, so that a peer that does not read holds up no other connection. The
// queue holds at most kMaxQueuedBytes: a reply that finds it full breaks the connection, which the
// receive thread then closes.
//
// Threads: Read, Flush and the stall check belong to the command server's receive thread. Send
// and Close may come from any thread; one send mutex keeps the replies whole and in order, guards
// the queue and makes sure the descriptor is never used after it was closed (nor a reused number
// written to). No call waits for the peer.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class CCmdConnection {
 public:
  enum class ReadResult {
    kWaiting,    // no whole packet yet
    kPacket,     // a whole packet was moved out
    kClosed,     // the peer ended the connection or reading failed
    kOversized,  // the header announces more than a packet may hold
  };

  // Packets larger than this (header included) are refused.
  static constexpr std::size_t kMaxPacket = 66616;
  static constexpr std::size_t kHeaderSize = 16;
  // A packet begun and not finished within this time closes the connection.
  static constexpr std::chrono::milliseconds kStallLimit{2000};
  // For tests: the stall limit of every connection from now on.
  static void SetStallLimit(std::chrono::milliseconds limit);

  // Reply bytes a connection may have waiting for its peer: 64 replies of the largest size, far
  // more than a client that reads its replies ever leaves.
  static constexpr std::size_t kMaxQueuedBytes = 64 * kMaxPacket;

  // Takes ownership of the descriptor. onQueued is called (without a lock held) when a reply
  // had to wait in the queue or broke the connection, so that the receive thread looks again.
  CCmdConnection(int fd, std::function<void()> onQueued);
  ~CCmdConnection();
  CCmdConnection(const CCmdConnection&) = delete;
  CCmdConnection& operator=(const CCmdConnection&) = delete;

  int Fd() const { return m_fd; }

  // Reads what has arrived without blocking, up to the end of the current packet.
  ReadResult Read(std::vector<uint8_t>& packet);
  // True when a packet was begun more than the stall limit before now and is still not whole.
  bool IsStalled(std::chrono::steady_clock::time_point now) const;
  // When the current partial packet stalls; time_point::max() when none is under way.
  std::chrono::steady_clock::time_point StallDeadline() const;

  // Sends the packet behind the replies still queued, queuing what the socket does not take at
  // once. The packet's size; -ENOBUFS when the queue has no room for it, or the negative errno of
  // a failed write; either breaks the connection (shut down, for the receive thread to close).
  int Send(const uint8_t* data, std::size_t size);
  // Writes queued bytes as far as the socket takes them; a failed write breaks the connection.
  void Flush();
  // Bytes are waiting for the socket to take them.
  bool HasQueued();
  // A reply could not be sent or queued: the connection's byte stream is lost.
  bool IsBroken() const { return m_broken; }
  // Closes the descriptor once and drops the queue; later sends fail with -EBADF.
  void Close();

 private:
  static std::atomic<long long> s_stallLimitMs;

  static std::chrono::milliseconds StallLimit();
  std::size_t Needed() const;
  // Bytes the socket took without waiting, 0 when it is full, or a negative errno.
  ssize_t WriteSome(const uint8_t* data, std::size_t size) const;
  // Writes from the front of the queue until it is empty or the socket is full; false when the
  // write failed. With m_sendMutex held.
  bool WriteQueued();
  // Shuts the connection down and drops the queue. With m_sendMutex held.
  void Break();

  const int m_fd;
  const std::function<void()> m_onQueued;
  std::mutex m_sendMutex;
  bool m_closed = false;                     // under m_sendMutex
  std::deque<std::vector<uint8_t>> m_queue;  // under m_sendMutex
  std::size_t m_frontSent = 0;               // under m_sendMutex: bytes of the front already written
  std::size_t m_queuedBytes = 0;             // under m_sendMutex: unwritten bytes in the queue
  std::atomic<bool> m_broken{false};
  std::vector<uint8_t> m_in;
  std::size_t m_have = 0;
  std::chrono::steady_clock::time_point m_partialSince;
};
