// One accepted connection of the command channel: its descriptor, the framing of the requests
// that arrive on it and the whole-packet sending of its replies.
//
// Threads: Read and the stall check belong to the command server's receive thread. Send and
// Close may come from any thread; one send mutex keeps each reply whole and makes sure the
// descriptor is never used after it was closed (nor a reused number written to).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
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

  // Takes ownership of the descriptor.
  explicit CCmdConnection(int fd);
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

  // Sends the whole packet, continuing after partial sends. The bytes sent, or a negative errno.
  // A send that fails part-way shuts the connection down, since its byte stream is broken.
  int Send(const uint8_t* data, std::size_t size);
  // Closes the descriptor once; later sends fail with -EBADF.
  void Close();

 private:
  // A reply the peer does not take within this time is given up.
  static constexpr std::chrono::seconds kSendLimit{10};
  static std::atomic<long long> s_stallLimitMs;

  static std::chrono::milliseconds StallLimit();
  std::size_t Needed() const;
  bool WaitWritable(std::chrono::steady_clock::time_point giveUp) const;

  const int m_fd;
  std::mutex m_sendMutex;
  std::atomic<bool> m_closing{false};
  bool m_closed = false;  // under m_sendMutex
  std::vector<uint8_t> m_in;
  std::size_t m_have = 0;
  std::chrono::steady_clock::time_point m_partialSince;
};
