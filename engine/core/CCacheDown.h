// A cloud file downloaded (or being downloaded) into a local file, serving its own blocks.
// Blocks are counted only in order, so the source always describes a complete prefix of the
// file: blocks 0 to the last block, cache size bytes in all. Reads go to the local file, or to
// its ".plxdata" companion when the file itself is missing; a read that fails empties the source.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <mutex>
#include <string>

#include "CCache.h"

class CCacheDown : public CCache {
 public:
  CCacheDown(unsigned long long fileNo, const std::u16string& path);

  // Counts the block when it is the one after the last block; data is not used.
  void Save(unsigned int block, unsigned int size, char const* data) override;
  unsigned int Load(unsigned int block, unsigned int size, char* buffer) override;
  std::string GetBitmapInfo() override;
  bool HasBlock(unsigned int block) override;

  void Reset();
  // Marks the whole local file, size bytes, as present.
  void Set(unsigned long long size);
  unsigned long long GetCacheSize();
  // The current size of the local file, 0 when it cannot be measured.
  unsigned long long GetFileSize();
  std::u16string GetFilePath();
  void ChangeFilePath(char16_t const* path);
  long long GetLastBlock();

 private:
  std::mutex m_lock;
  unsigned long long m_cacheSize = 0;
  long long m_lastBlock = -1;
  std::u16string m_filePath;
};
