// Fixed-size buffers carved from one block allocated at creation, so queuing a packet allocates
// nothing. AllocBuffer and ReleaseBuffer may be called from different threads; CreatePool and
// DestroyPool run while no other thread uses the pool.
#pragma once

#include <memory>
#include <mutex>

class CMemoryBuffer {
 public:
  void SetBuffer(unsigned char* data, unsigned int capacity);
  void SetPrevBuffer(CMemoryBuffer* buffer) { m_prev = buffer; }
  CMemoryBuffer* GetPrevBuffer() const { return m_prev; }
  void SetNextBuffer(CMemoryBuffer* buffer) { m_next = buffer; }
  CMemoryBuffer* GetNextBuffer() const { return m_next; }

  // False when offset + length exceeds the capacity; otherwise copies to data + offset and sets
  // the data size to length.
  bool Copy(const unsigned char* source, unsigned short offset, unsigned int length);
  unsigned char* GetDataBuffer() const { return m_data; }
  unsigned int GetDataSize() const { return m_dataSize; }
  unsigned int GetCapacity() const { return m_capacity; }

 private:
  friend class CMemoryPool;

  unsigned char* m_data = nullptr;  // inside the pool's block, not owned
  unsigned int m_capacity = 0;
  unsigned int m_dataSize = 0;
  CMemoryBuffer* m_prev = nullptr;
  CMemoryBuffer* m_next = nullptr;
  bool m_handedOut = false;  // lets the pool ignore a second release of the same buffer
};

class CMemoryPool {
 public:
  CMemoryPool() = default;
  ~CMemoryPool();
  CMemoryPool(const CMemoryPool&) = delete;
  CMemoryPool& operator=(const CMemoryPool&) = delete;

  // count buffers of size bytes. True, also when the pool exists already (it is kept as it is).
  bool CreatePool(unsigned int size, unsigned int count);
  // The most recently released free buffer, or null when all are handed out.
  CMemoryBuffer* AllocBuffer();
  // Null, a buffer of another pool, or one not handed out (a second release) is ignored.
  void ReleaseBuffer(CMemoryBuffer* buffer);
  // Buffers still handed out become invalid.
  void DestroyPool();

  unsigned int GetCount() const { return m_count; }
  unsigned int GetUsedCount();

 private:
  std::unique_ptr<unsigned char[]> m_block;
  unsigned int m_count = 0;
  unsigned int m_used = 0;
  std::unique_ptr<CMemoryBuffer[]> m_records;
  CMemoryBuffer* m_freeTail = nullptr;
  CMemoryBuffer* m_usedTail = nullptr;
  std::mutex m_mutex;
};
