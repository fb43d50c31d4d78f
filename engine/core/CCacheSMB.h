// The blocks of one cloud file that sit in the cache file, keyed by block number.
//
// Thread safety: every public member may be called from any thread. The set's lock guards its
// block map and count and is never held while a slot's state is read or changed.
#pragma once

#include <istream>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include "CCache.h"

class CCacheBlockSMB;
class CCacheFile;

class CCacheSMB : public CCache {
 public:
  CCacheSMB(CCacheFile* cacheFile, unsigned long long fileNo);
  // Releases the slots still held.
  ~CCacheSMB() override;

  // A slot entered under its block number before the block's bytes are written into it.
  struct ReservedBlock {
    CCacheBlockSMB* slot = nullptr;  // none when the set holds the block already or no slot can be had
    unsigned long long generation = 0;
  };

  // Stores the block in a slot of the cache file, unless the set holds it already or no slot
  // can be had.
  void Save(unsigned int block, unsigned int size, char const* data) override;
  // Enters the block without its bytes: loads miss it until slot->Save(data, generation) writes
  // them, and an invalidation meanwhile frees the slot and makes that write a no-op.
  ReservedBlock Reserve(unsigned int block, unsigned int size);
  unsigned int Load(unsigned int block, unsigned int size, char* buffer) override;
  std::string GetBitmapInfo() override;
  bool HasBlock(unsigned int block) override;

  // Enters an assigned slot under its block number; false when the set holds that block already.
  bool Add(CCacheBlockSMB* slot);
  CCacheBlockSMB* GetBlock(unsigned int block);
  // Frees the block's slot, which leaves the set.
  void FreeBlock(unsigned int block);
  // The block list: u32 count, then one 24-byte record per block in ascending block order.
  bool SaveBlocks(std::ostream& out);
  bool LoadBlocks(std::istream& in);
  // Returns every slot to the cache file; the set is empty afterwards.
  void Close();

  // Diagnostics: the bitmap as 1s and 0s on standard output; the blocks written into a file of
  // the current directory named after the file number.
  void print();
  void SaveFile();

 private:
  friend class CCacheBlockSMB;
  // Erases the block's entry when it is that slot; the count falls only when one was erased.
  void Remove(unsigned int block, const CCacheBlockSMB* slot);

  std::map<unsigned int, CCacheBlockSMB*> m_blocks;
  std::mutex m_lock;
  CCacheFile* const m_cacheFile;
};
