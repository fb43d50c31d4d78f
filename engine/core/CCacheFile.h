// The engine's on-disk block cache: one file of fixed size cut into 64 KiB slots, handed out
// fresh until the file is full and then by evicting the least recently used slot.
//
// Thread safety: every public member may be called from any thread. The slot lock guards the
// slot table, the high-water mark and the state of every slot (CCacheBlockSMB); the file lock
// guards the open file. Lock order: the slot lock before a block set's lock, never after it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CCacheBlockSMB;

class CCacheFile {
 public:
  static constexpr long long kDefaultCacheSize = 104857600;
  static constexpr long long kSlotSize = 65536;

  // maxCacheSize, or, when less than that is free, half the free space rounded down to whole
  // slots; maxCacheSize itself is rounded down to whole slots.
  static long long CacheSizeFor(unsigned long long freeBytes, long long maxCacheSize);

  // Creates the cache file, empty, in the engine's data directory. maxCacheSize is the size
  // used when the volume has room for it.
  explicit CCacheFile(long long maxCacheSize = kDefaultCacheSize);
  ~CCacheFile();
  CCacheFile(const CCacheFile&) = delete;
  CCacheFile& operator=(const CCacheFile&) = delete;

  // (Re)creates the cache file empty, allocated to the cache size.
  bool CreateCacheFile();
  // A slot for a new block, reserved for the caller until its Save or Free: a fresh one while
  // the file has room, else the least recently used one that no one is reading or writing
  // (freed from its set first). Null when the cache has no size or every slot is busy.
  CCacheBlockSMB* GetEmptyBlock();
  // The slot at a slot-aligned offset, creating slots up to it; null for an offset outside the
  // cache. Used when block lists are read back.
  CCacheBlockSMB* GetThisBlock(long long offset);
  // Write or read exactly n bytes at offset.
  bool Save(long long offset, char const* data, unsigned int n);
  bool Load(long long offset, char* buffer, unsigned int n);
  // Destroys every slot; the file is handed out from its start again. Block sets must have
  // released their slots first.
  void Reset();
  // Empties, closes and deletes the cache file.
  void DeleteCacheFile();

  std::u16string GetCacheDirectory() const { return m_cacheDirectory; }
  std::u16string GetCacheFilePath() const { return m_cacheFilePath; }
  long long GetCacheSize() const { return m_cacheSize; }

 private:
  friend class CCacheBlockSMB;

  static bool Find_Oldeast_Block(const std::unique_ptr<CCacheBlockSMB>& a,
                                 const std::unique_ptr<CCacheBlockSMB>& b);
  bool CreateCacheFileLocked();
  void SetFileLength();
  bool OpenIfClosedLocked();
  CCacheBlockSMB* NewSlotLocked();
  CCacheBlockSMB* EvictLocked();
  // The access clock of least-recently-used eviction; called with the slot lock held.
  unsigned long long NextAccessTick() { return ++m_accessTick; }

  int m_fd = -1;
  long long m_cacheSize = 0;
  long long m_highWater = 0;
  std::u16string m_cacheFilePath;
  std::u16string m_cacheDirectory;
  std::vector<std::unique_ptr<CCacheBlockSMB>> m_slots;
  unsigned long long m_accessTick = 0;
  std::mutex m_slotLock;
  std::mutex m_fileLock;
};
