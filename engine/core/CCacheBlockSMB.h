// One 64 KiB slot of the cache file and the block it holds, with the CRC-32 of the block's
// valid bytes. Its state is guarded by the cache file's slot lock; reads and writes of the
// slot's bytes run outside that lock, and while one is in progress the slot is never evicted.
#pragma once

class CCacheFile;
class CCacheSMB;

class CCacheBlockSMB {
 public:
  CCacheBlockSMB(CCacheFile* cacheFile, long long cacheOffset);
  ~CCacheBlockSMB();
  CCacheBlockSMB(const CCacheBlockSMB&) = delete;
  CCacheBlockSMB& operator=(const CCacheBlockSMB&) = delete;

  // Assigns the slot to a block (size clamped to 64 KiB); it holds no valid data until Save or
  // SetCrc. Returns the assignment's generation, which Save is given.
  unsigned long long SetInfo(CCacheSMB* owner, unsigned long long fileNo, unsigned int block,
                             unsigned int size);
  // Empties the slot and takes it out of its owner's block map; a slot handed out by
  // GetEmptyBlock is given back by its Save or by this.
  void Free();
  // Free, only when the slot still holds that block of that owner.
  void Free(const CCacheSMB* owner, unsigned int block);
  // Empties the slot without calling back into owner, when owner still holds it.
  void Release(const CCacheSMB* owner);
  // Writes the block's bytes, when the slot still holds the assignment of that generation (the
  // block may have been freed since); on success the slot holds the block, on failure (null data
  // included) it is freed. Ends the reservation GetEmptyBlock made either way.
  bool Save(char const* data, unsigned long long generation);
  // Reads the whole block, checks its CRC and copies at most n bytes of it into buffer; the
  // number copied. 0 when the slot no longer holds that block of that file, and 0 with the slot
  // freed when the read or the CRC check fails.
  unsigned int Load(char* buffer, unsigned int n, unsigned long long fileNo, unsigned int block);
  // Marks the slot as holding its block with this CRC (a block list read back).
  void SetCrc(unsigned int crc);

  unsigned long long GetFileNo() const;
  unsigned int GetBlockNum() const;
  unsigned int GetBlockSize() const;
  long long GetCacheOffset() const { return m_cacheOffset; }
  unsigned int GetCrc() const;
  bool IsLoading() const;
  // The eviction clock's reading at the last assignment, save or load; 0 for a free slot.
  unsigned long long GetLastAccessTime() const;

 private:
  friend class CCacheFile;

  // A slot being read or written, or handed out and not yet saved, cannot be evicted.
  bool IsBusyLocked() const { return m_loading > 0 || m_reserved; }
  void FreeLocked();
  void ClearLocked();

  const long long m_cacheOffset;
  unsigned long long m_fileNo = 0;
  unsigned int m_blockNumber = 0;
  unsigned int m_blockSize = 0;
  unsigned int m_crc = 0;
  unsigned int m_loading = 0;  // reads in progress
  bool m_reserved = false;     // handed out by GetEmptyBlock, its Save not yet finished
  bool m_valid = false;        // holds its block's bytes
  unsigned long long m_lastAccess = 0;
  // Changes whenever the slot is assigned or emptied, so that a read or write that started
  // before can tell that the slot no longer holds what it held.
  unsigned long long m_generation = 0;
  CCacheSMB* m_owner = nullptr;
  CCacheFile* const m_cacheFile;
};
