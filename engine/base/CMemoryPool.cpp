/*
 * Hands out fixed-size slices of one memory block. Each slice has a record, and the records are
 * threaded through two doubly linked lists, free and handed out, which both grow at their tails.
 * Allocating and releasing just move a record between the lists under the mutex, so both take
 * constant time.
 */
#include "CMemoryPool.h"

#include <cstring>
#include <new>

void CMemoryBuffer::SetBuffer(unsigned char* data, unsigned int capacity) {
  m_data = data;
  m_capacity = capacity;
}

bool CMemoryBuffer::Copy(const unsigned char* source, unsigned short offset, unsigned int length) {
  // The sum is made in 64 bits because 32 would wrap: offset 16 with length 0xFFFFFFF8 would come
  // to 8 and pass the check.
  if (static_cast<unsigned long long>(offset) + length > m_capacity) return false;
  std::memcpy(m_data + offset, source, length);
  m_dataSize = length;
  return true;
}

CMemoryPool::~CMemoryPool() { DestroyPool(); }

bool CMemoryPool::CreatePool(unsigned int size, unsigned int count) {
  if (m_block) return true;
  try {
    // Left unzeroed: a buffer is always filled before it is read, and zeroing the whole block
    // would make every page of it resident at once (the client library's pool of 64 KiB
    // buffers alone is 6.5 MB, of which a transfer uses a few buffers).
    m_block = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(size) * count);
    m_records = std::make_unique<CMemoryBuffer[]>(count);
  } catch (const std::bad_alloc&) {
    // If the block was allocated but the records were not, this frees the block, so a later
    // CreatePool() starts afresh instead of taking the pool as existing.
    DestroyPool();
    return false;
  }
  m_count = count;
  for (unsigned int i = 0; i < count; ++i) {
    CMemoryBuffer& buffer = m_records[i];
    // Record i owns the slice at i * size: with size 100, the third record starts at byte 200.
    buffer.SetBuffer(m_block.get() + static_cast<size_t>(i) * size, size);
    buffer.SetPrevBuffer(i > 0 ? &m_records[i - 1] : nullptr);
    buffer.SetNextBuffer(i + 1 < count ? &m_records[i + 1] : nullptr);
  }
  // The free list starts with every record in it, and the last one is handed out first.
  m_freeTail = count ? &m_records[count - 1] : nullptr;
  m_usedTail = nullptr;
  m_used = 0;
  return true;
}

CMemoryBuffer* CMemoryPool::AllocBuffer() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_used >= m_count || !m_freeTail) return nullptr;
  CMemoryBuffer* buffer = m_freeTail;
  m_freeTail = buffer->GetPrevBuffer();
  if (m_freeTail) m_freeTail->SetNextBuffer(nullptr);

  buffer->SetPrevBuffer(m_usedTail);
  buffer->SetNextBuffer(nullptr);
  if (m_usedTail) m_usedTail->SetNextBuffer(buffer);
  m_usedTail = buffer;
  buffer->m_handedOut = true;
  ++m_used;
  return buffer;
}

void CMemoryPool::ReleaseBuffer(CMemoryBuffer* buffer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A record is recognised by its address lying inside the m_records array, so a foreign pointer
  // is rejected without being read.
  const bool ours = buffer && buffer >= m_records.get() && buffer < m_records.get() + m_count;
  if (!ours || !buffer->m_handedOut || m_used == 0 || !m_usedTail) return;

  // Buffers may come back in any order, so the record is unlinked from wherever it stands and its
  // neighbours are joined.
  CMemoryBuffer* prev = buffer->GetPrevBuffer();
  CMemoryBuffer* next = buffer->GetNextBuffer();
  if (prev) prev->SetNextBuffer(next);
  if (next) next->SetPrevBuffer(prev);
  // Releasing the newest buffer moves the tail back; for the only one in use, prev is null and the
  // list becomes empty.
  if (m_usedTail == buffer) m_usedTail = prev;

  buffer->SetPrevBuffer(m_freeTail);
  buffer->SetNextBuffer(nullptr);
  if (m_freeTail) m_freeTail->SetNextBuffer(buffer);
  m_freeTail = buffer;
  buffer->m_handedOut = false;
  --m_used;
}

// Takes no lock. Clearing the count and both tails makes AllocBuffer() return null until the pool
// is created again.
void CMemoryPool::DestroyPool() {
  m_records.reset();
  m_block.reset();
  m_count = 0;
  m_used = 0;
  m_freeTail = nullptr;
  m_usedTail = nullptr;
}

unsigned int CMemoryPool::GetUsedCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_used;
}
