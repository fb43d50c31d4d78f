/*
 * Reads one block ahead of a sequential reader, using one buffer for the wire and one to serve
 * from. NoteServed records the next block, TakeNext makes it a request and Sent gives that its
 * buffer. Arrived then makes the block available to Serve.
 */
#include "CReadAheadBlock.h"

#include <algorithm>
#include <utility>

void CReadAheadBlock::NoteServed(const REQUEST_BLOCK& piece, bool fileGoesOn) {
  m_next = fileGoesOn ? Next{true, piece.blockNumber + 1, piece.clientType, piece.snack, piece.auth} : Next{};
}

void CReadAheadBlock::NoteEnd(unsigned long long block) { m_end = std::min(m_end, block); }

std::unique_ptr<REQUEST_BLOCK> CReadAheadBlock::TakeNext() {
  if (!m_next.due) return nullptr;
  // Taken before the checks, so a block refused below is forgotten until NoteServed sets one
  // again.
  Next next = std::exchange(m_next, {});
  if (m_onTheWire || next.block >= m_end || (m_held && m_heldBlock == next.block)) return nullptr;
  auto request = std::make_unique<REQUEST_BLOCK>();
  request->messageType = REQUEST_BLOCK::kMessageRead;
  request->readAhead = true;
  request->clientType = next.clientType;
  request->offset = static_cast<long long>(next.block * kBlockSize);
  request->size = kBlockSize;
  request->blockNumber = next.block;
  request->copyLength = kBlockSize;
  request->snack = std::move(next.snack);
  request->auth = std::move(next.auth);
  return request;
}

void CReadAheadBlock::Sent(REQUEST_BLOCK& request) {
  m_onTheWire = true;
  m_wireDropped = false;
  m_wireBlock = request.blockNumber;
  // The swap in Arrived can leave m_wire empty, so it is sized here, before its address is taken.
  m_wire.resize(kBlockSize);
  request.buffer = m_wire.data();
}

// The bytes arrived in the wire buffer, which becomes the held one; the held one takes the next
// read-ahead.
void CReadAheadBlock::Arrived(const REQUEST_BLOCK& request, unsigned int length) {
  if (!m_onTheWire || request.blockNumber != m_wireBlock) return;
  m_onTheWire = false;
  // Block 7 with 100 bytes puts the end at 8, with none at 7, even if dropped.
  if (length < kBlockSize) NoteEnd(length == 0 ? m_wireBlock : m_wireBlock + 1);
  if (m_wireDropped || length == 0) return;
  m_wire.swap(m_heldBytes);
  m_held = true;
  m_heldBlock = m_wireBlock;
  m_heldLength = length;
}

void CReadAheadBlock::Drop() {
  m_next = {};
  m_held = false;
  // m_onTheWire stays set, so TakeNext returns null until Arrived or Failed clears it.
  if (m_onTheWire) m_wireDropped = true;
}

bool CReadAheadBlock::Serve(REQUEST_BLOCK& piece, unsigned int& copied) const {
  if (!m_held || piece.blockNumber != m_heldBlock) return false;
  copied = piece.CopyFromBlock(m_heldBytes.data(), m_heldLength);
  return true;
}
