// A block entered in the block cache whose bytes are written later: a block read from the cloud
// is handed to the caller first and kept afterwards, off the caller's wait. Loads miss the block
// until Write; a write that the block's invalidation overtook is dropped. Destroyed unwritten, it
// gives the slot back. Empty when there is nothing to write (the block was there already, no slot
// was free, or the source keeps no bytes).
//
// Thread safety: one owner; Write may run on any thread while the cache file keeps its slots
// (the resource manager lives and its cache is not reset).
#pragma once

#include <memory>

#include "CCacheSMB.h"

class CPendingBlockSave {
 public:
  CPendingBlockSave() = default;
  CPendingBlockSave(std::shared_ptr<CCacheSMB> set, CCacheSMB::ReservedBlock reserved);
  CPendingBlockSave(CPendingBlockSave&& other) noexcept;
  CPendingBlockSave& operator=(CPendingBlockSave&& other) noexcept;
  ~CPendingBlockSave();

  // Writes the block's bytes (its reserved size of them); later calls do nothing.
  void Write(const char* data);

 private:
  std::shared_ptr<CCacheSMB> m_set;  // keeps the slot's owner alive until the write
  CCacheSMB::ReservedBlock m_reserved;
};
