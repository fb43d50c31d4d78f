/*
 * Reads a growing number of blocks ahead of a sequential reader into one ring buffer. Blocks from
 * m_first up to m_heldEnd can be served, and those from there up to m_wireEnd are awaited.
 * TakeNext moves the window and makes one request for several blocks, which Arrived steps through
 * reply by reply.
 */
#include "CReadAheadWindow.h"

#include <algorithm>
#include <utility>

namespace {

std::size_t SlotAt(unsigned long long block) {
  return static_cast<std::size_t>(block % CReadAheadWindow::kMaxBlocks) * kBlockSize;
}

}  // namespace

void CReadAheadWindow::NoteServed(const REQUEST_BLOCK& piece, bool fileGoesOn) {
  const unsigned long long block = piece.blockNumber;
  // Further pieces of the same block leave the run as it is; a jump restarts it at 1.
  if (m_run == 0 || block != m_lastServed) m_run = m_run != 0 && block == m_lastServed + 1 ? m_run + 1 : 1;
  m_lastServed = block;
  m_next = fileGoesOn ? Next{true, block + 1, piece.clientType, piece.snack, piece.auth} : Next{};
}

void CReadAheadWindow::NoteEnd(unsigned long long block) { m_end = std::min(m_end, block); }

std::unique_ptr<REQUEST_BLOCK> CReadAheadWindow::TakeNext() {
  // Unlike a block refused further down, m_next survives here and can be taken once the wire is
  // idle.
  if (!m_next.due || m_wireEnd > m_heldEnd) return nullptr;
  Next next = std::exchange(m_next, {});
  // The blocks before the caller's next are done with; a caller that left the window starts a
  // new one where it went.
  if (next.block < m_first || next.block > m_heldEnd) m_heldEnd = m_wireEnd = next.block;
  m_first = next.block;
  // After a run of 2 with block 2 next, last is 4 if the limits allow; with m_wireEnd at 2, blocks
  // 2 and 3 are requested. The window never spans more than kMaxBlocks, so no two of its blocks
  // share a slot.
  const unsigned long long last = std::min(next.block + std::min(m_run, kMaxBlocks), m_end);
  if (last <= m_wireEnd) return nullptr;
  auto request = std::make_unique<REQUEST_BLOCK>();
  request->messageType = REQUEST_BLOCK::kMessageRead;
  request->readAhead = true;
  request->aheadBlocks = static_cast<unsigned int>(last - m_wireEnd);
  request->clientType = next.clientType;
  request->offset = static_cast<long long>(m_wireEnd * kBlockSize);
  request->size = kBlockSize;
  request->blockNumber = m_wireEnd;
  request->copyLength = kBlockSize;
  request->snack = std::move(next.snack);
  request->auth = std::move(next.auth);
  return request;
}

void CReadAheadWindow::Sent(REQUEST_BLOCK& request) {
  m_wireEnd = request.blockNumber + std::max(1u, request.aheadBlocks);
  m_wireDropped = false;
  // The size is the same each time, so later calls leave held bytes in place.
  m_bytes.resize(static_cast<std::size_t>(kMaxBlocks) * kBlockSize);
  request.buffer = m_bytes.data() + SlotAt(request.blockNumber);
}

bool CReadAheadWindow::Arrived(REQUEST_BLOCK& request, unsigned int length) {
  const unsigned long long block = request.blockNumber;
  if (length < kBlockSize) NoteEnd(length == 0 ? block : block + 1);
  // Only the block at m_heldEnd is accepted, which keeps the held range free of gaps.
  if (!m_wireDropped && block == m_heldEnd && block < m_wireEnd && length > 0) {
    m_lengths[block % kMaxBlocks] = length;
    ++m_heldEnd;
  }
  // The file ends in a short block: the replies after it bring nothing to hold.
  if (length < kBlockSize) m_wireDropped = true;
  if (request.aheadBlocks <= 1) {
    EndWire();
    return false;
  }
  // The same request is moved on to the next block and its slot; true means another reply is due.
  --request.aheadBlocks;
  ++request.blockNumber;
  request.offset = static_cast<long long>(request.blockNumber * kBlockSize);
  request.size = kBlockSize;
  request.buffer = m_bytes.data() + SlotAt(request.blockNumber);
  return true;
}

void CReadAheadWindow::EndWire() {
  // Blocks that did not arrive are given up, so TakeNext can request them again.
  m_wireEnd = m_heldEnd;
  m_wireDropped = false;
}

void CReadAheadWindow::Drop() {
  m_next = {};
  // Empties the held range without touching m_heldEnd, which replies still on the wire are
  // compared with.
  m_first = m_heldEnd;
  if (m_wireEnd > m_heldEnd) m_wireDropped = true;
}

bool CReadAheadWindow::Serve(REQUEST_BLOCK& piece, unsigned int& copied) const {
  const unsigned long long block = piece.blockNumber;
  if (block < m_first || block >= m_heldEnd) return false;
  copied = piece.CopyFromBlock(m_bytes.data() + SlotAt(block), m_lengths[block % kMaxBlocks]);
  return true;
}
