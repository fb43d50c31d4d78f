/*
 * Maps the block numbers of one file to the cache-file slots that hold them, and saves, loads,
 * drops and persists blocks through that map. A save takes a slot, labels it, enters it in the map
 * and only then writes the data; a load finds the slot and passes file and block number along for
 * it to answer to. Slots are read and changed outside the map's lock, so a slot may have changed
 * hands between lookup and use. Block lists go out in ascending block order and are bound to slots
 * again by cache offset.
 */
#include "CCacheSMB.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "BlockBitmap.h"
#include "CCacheBlockSMB.h"
#include "CCacheFile.h"
#include "CSysLog.h"
#include "CacheIndexRecords.h"

CCacheSMB::CCacheSMB(CCacheFile* cacheFile, unsigned long long fileNo)
    : CCache(fileNo), m_cacheFile(cacheFile) {}

CCacheSMB::~CCacheSMB() { Close(); }

void CCacheSMB::Save(unsigned int block, unsigned int size, char const* data) {
  if (!data) return;
  const ReservedBlock reserved = Reserve(block, size);
  if (reserved.slot) reserved.slot->Save(data, reserved.generation);
}

CCacheSMB::ReservedBlock CCacheSMB::Reserve(unsigned int block, unsigned int size) {
  // Two threads saving the same block can both pass this check; the insertion in Add then decides
  // which of them keeps its slot.
  if (!m_cacheFile || HasBlock(block)) return {};
  CCacheBlockSMB* slot = m_cacheFile->GetEmptyBlock();
  if (!slot) return {};
  const unsigned long long generation = slot->SetInfo(this, m_fileNo, block, size);
  // Entered before its bytes are written, so that an invalidation or a Close meanwhile finds it;
  // until the write ends the slot answers no load.
  if (!Add(slot)) {
    // Another thread entered the block after the check above, so this slot goes back unused and
    // the earlier one stays.
    slot->Free();
    return {};
  }
  return {slot, generation};
}

unsigned int CCacheSMB::Load(unsigned int block, unsigned int size, char* buffer) {
  if (!m_cacheFile || !buffer) return 0;
  CCacheBlockSMB* slot = GetBlock(block);
  return slot ? slot->Load(buffer, size, m_fileNo, block) : 0;
}

bool CCacheSMB::HasBlock(unsigned int block) {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_blocks.count(block) > 0;
}

std::string CCacheSMB::GetBitmapInfo() {
  std::lock_guard<std::mutex> lock(m_lock);
  std::string bitmap;
  // The string is only as long as the highest block needs: blocks 0, 1 and 9 give the two bytes C0
  // 40, and an empty set gives an empty string.
  for (const auto& entry : m_blocks) BlockBitmap::Set(bitmap, entry.first);
  return bitmap;
}

bool CCacheSMB::Add(CCacheBlockSMB* slot) {
  const unsigned int block = slot->GetBlockNum();
  std::lock_guard<std::mutex> lock(m_lock);
  // emplace leaves an existing entry as it is, so a duplicate block number returns false and does
  // not replace the slot.
  const bool added = m_blocks.emplace(block, slot).second;
  m_count = static_cast<unsigned int>(m_blocks.size());
  return added;
}

void CCacheSMB::Remove(unsigned int block, const CCacheBlockSMB* slot) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto found = m_blocks.find(block);
  // The block may have been entered again with another slot since; comparing the pointer keeps
  // that newer entry.
  if (found == m_blocks.end() || found->second != slot) return;
  m_blocks.erase(found);
  m_count = static_cast<unsigned int>(m_blocks.size());
}

CCacheBlockSMB* CCacheSMB::GetBlock(unsigned int block) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto found = m_blocks.find(block);
  return found == m_blocks.end() ? nullptr : found->second;
}

void CCacheSMB::FreeBlock(unsigned int block) {
  if (CCacheBlockSMB* slot = GetBlock(block)) slot->Free(this, block);
}

void CCacheSMB::Close() {
  std::map<unsigned int, CCacheBlockSMB*> slots;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Swapping empties the set in one step and lets the slots be released without the lock, which
    // Remove would need again. A second Close finds an empty map and does nothing.
    slots.swap(m_blocks);
    m_count = 0;
  }
  for (const auto& entry : slots) entry.second->Release(this);
}

bool CCacheSMB::SaveBlocks(std::ostream& out) {
  if (out.bad()) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheSMB::SaveBlocks Error == out_file.bad()");
    return false;
  }
  std::vector<CCacheBlockSMB*> slots;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& entry : m_blocks) slots.push_back(entry.second);
  }
  std::vector<CACHE_BLOCK_RECORD> records;
  for (CCacheBlockSMB* slot : slots) {
    records.push_back(CACHE_BLOCK_RECORD{slot->GetBlockNum(), slot->GetBlockSize(), slot->GetCacheOffset(),
                                         slot->GetCrc(), 0});
  }
  // An empty set still writes its count, four zero bytes, so that LoadBlocks can read it back.
  const uint32_t count = static_cast<uint32_t>(records.size());
  out.write(reinterpret_cast<const char*>(&count), sizeof count);
  out.write(reinterpret_cast<const char*>(records.data()),
            static_cast<std::streamsize>(records.size() * sizeof(CACHE_BLOCK_RECORD)));
  if (!out) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheSMB::SaveBlocks Error == out_file->write fail");
    return false;
  }
  return true;
}

bool CCacheSMB::LoadBlocks(std::istream& in) {
  if (in.bad() || in.eof()) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheSMB::LoadBlocks Error == in_file.bad()");
    return false;
  }
  uint32_t count = 0;
  in.read(reinterpret_cast<char*>(&count), sizeof count);
  // The count sizes no buffer, it only bounds the loop: a list shorter than it claims ends at the
  // first short read. Blocks entered before that stay in the set although the result is false.
  for (uint32_t i = 0; in && i < count; ++i) {
    CACHE_BLOCK_RECORD record{};
    if (!in.read(reinterpret_cast<char*>(&record), sizeof record)) break;
    CCacheBlockSMB* slot = m_cacheFile ? m_cacheFile->GetThisBlock(record.cacheOffset) : nullptr;
    // An offset that yields no slot skips just this record and is not a failure.
    if (!slot) continue;
    // A damaged index may name one slot twice: it belongs to the last block that names it.
    slot->Free();
    slot->SetInfo(this, m_fileNo, record.blockNumber, record.blockSize);
    // When the list repeats a block number, the slot of its first record stays and this one is
    // given back.
    if (!Add(slot)) {
      slot->Free();
      continue;
    }
    slot->SetCrc(record.crc);
  }
  if (!in) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheSMB::LoadBlocks Error == in_file.read fail");
    return false;
  }
  return true;
}

void CCacheSMB::print() {
  const std::string bitmap = GetBitmapInfo();
  for (unsigned char byte : bitmap) {
    // The highest bit comes first, so block 0 is printed leftmost: the byte A0 appears as
    // 10100000.
    for (int bit = 7; bit >= 0; --bit) std::cout << (((byte >> bit) & 1) ? '1' : '0');
  }
  std::cout << "\nsize : " << bitmap.size() << "\n";
}

void CCacheSMB::SaveFile() {
  char name[32];
  std::snprintf(name, sizeof name, "%llud", m_fileNo);
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  std::vector<unsigned int> blocks;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& entry : m_blocks) blocks.push_back(entry.first);
  }
  std::vector<char> buffer(CCacheFile::kSlotSize);
  for (unsigned int block : blocks) {
    // A block dropped since the numbers were copied loads 0 bytes and adds nothing. Blocks follow
    // one another without gaps, so positions in the dump are not file offsets.
    const unsigned int loaded = Load(block, static_cast<unsigned int>(buffer.size()), buffer.data());
    out.write(buffer.data(), loaded);
  }
}
