// The packets of one asynchronous socket, written one after another in the order they were
// queued, each from a buffer of its own: the socket writes without a queue of its own, so a
// packet must stay untouched until its write has completed.
//
// Thread safety: Send, IsIdle and QueuedBytes may be called from any thread, OnSent from the
// socket's OnSend.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "CAsyncTcpSocket.h"

class CPacketSendQueue {
 public:
  // Queues the packet and starts its write when no other is being written. False when the
  // socket refused the write (not connected); the packet is then dropped.
  bool Send(CAsyncTcpSocket& socket, std::vector<char> packet);
  // After the socket's OnSend: drops the packet just written and starts the next. False when
  // nothing is being written any more.
  bool OnSent(CAsyncTcpSocket& socket);
  bool IsIdle();
  // The bytes of the packets queued and not yet fully written, the one being written included.
  std::size_t QueuedBytes();

 private:
  bool WriteFront(CAsyncTcpSocket& socket);

  std::mutex m_mutex;  // guards the queue and the flag
  std::deque<std::vector<char>> m_outgoing;
  std::size_t m_queuedBytes = 0;
  bool m_sending = false;
};
