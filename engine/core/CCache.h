// The per-file block source interface: one cloud file's 64 KiB blocks, answered from somewhere
// cheaper than the network. Implemented by the block set in the cache file (CCacheSMB) and by a
// downloaded local file (CCacheDown).
#pragma once

#include <atomic>
#include <string>

class CCache {
 public:
  static constexpr unsigned int kBlockSize = 65536;

  explicit CCache(unsigned long long fileNo) : m_fileNo(fileNo) {}
  virtual ~CCache() = default;
  CCache(const CCache&) = delete;
  CCache& operator=(const CCache&) = delete;

  virtual void Save(unsigned int block, unsigned int size, char const* data) = 0;
  // Copies at most size bytes of the block into buffer; the number of bytes delivered, 0 for none.
  virtual unsigned int Load(unsigned int block, unsigned int size, char* buffer) = 0;
  // Bit (7 - b % 8) of byte b / 8 is set for each block b held; as long as the highest one needs.
  virtual std::string GetBitmapInfo() = 0;
  virtual bool HasBlock(unsigned int block) = 0;

  unsigned long long GetFileNo() const { return m_fileNo; }
  unsigned int GetCount() const { return m_count; }

 protected:
  const unsigned long long m_fileNo;
  std::atomic<unsigned int> m_count{0};
};
