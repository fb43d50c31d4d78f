/*
 * Keeps one block in its slot of the cache file and proves it with a CRC when it is read back.
 * SetInfo assigns the slot and returns a generation, which Save must present. Save and Load copy
 * the state they need under the slot lock, do file access and CRC work without it, then lock again
 * and compare generations before they publish or deliver anything. A failed write, read or CRC
 * check frees the slot and removes the block from its owner's map.
 */
#include "CCacheBlockSMB.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "CCacheFile.h"
#include "CCacheSMB.h"
#include "CSysLog.h"
#include "CUtility.h"

namespace {

unsigned int BlockCrc(const char* data, unsigned int size) {
  return CUtility::GetCRCValue(reinterpret_cast<const unsigned char*>(data), static_cast<int>(size));
}

}  // namespace

CCacheBlockSMB::CCacheBlockSMB(CCacheFile* cacheFile, long long cacheOffset)
    : m_cacheOffset(cacheOffset), m_cacheFile(cacheFile) {}

CCacheBlockSMB::~CCacheBlockSMB() {
  CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheBlockSMB::~CCacheBlockSMB [offset : %lld]",
                              m_cacheOffset);
}

unsigned long long CCacheBlockSMB::SetInfo(CCacheSMB* owner, unsigned long long fileNo, unsigned int block,
                                           unsigned int size) {
  std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
  m_owner = owner;
  m_fileNo = fileNo;
  m_blockNumber = block;
  // A size of 70000 is stored as 65536, so a block never runs into the next slot's bytes.
  m_blockSize = std::min(size, static_cast<unsigned int>(CCacheFile::kSlotSize));
  m_crc = 0;
  m_valid = false;
  // A Save or Load begun under the previous assignment now fails its generation check.
  ++m_generation;
  m_lastAccess = m_cacheFile->NextAccessTick();
  return m_generation;
}

void CCacheBlockSMB::SetCrc(unsigned int crc) {
  std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
  m_crc = crc;
  m_valid = true;
}

void CCacheBlockSMB::Free() {
  std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
  FreeLocked();
  m_reserved = false;
}

void CCacheBlockSMB::Free(const CCacheSMB* owner, unsigned int block) {
  std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
  // Check and free share one lock hold, so a slot reassigned since the caller looked it up is left
  // alone.
  if (m_owner == owner && m_blockNumber == block) FreeLocked();
}

void CCacheBlockSMB::Release(const CCacheSMB* owner) {
  std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
  if (m_owner == owner) ClearLocked();
}

void CCacheBlockSMB::FreeLocked() {
  // The owner must be told first, because ClearLocked zeroes both the owner and the block number
  // this call needs.
  if (m_owner) m_owner->Remove(m_blockNumber, this);
  ClearLocked();
}

// Reads and a write still in progress keep the slot out of eviction until they end, so that no
// other block is written into it meanwhile.
void CCacheBlockSMB::ClearLocked() {
  CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheBlockSMB::Free [Block : %u]", m_blockNumber);
  m_owner = nullptr;
  m_fileNo = 0;
  m_blockNumber = 0;
  m_blockSize = 0;
  m_crc = 0;
  m_valid = false;
  // Zero sorts before every access tick, so eviction takes an emptied slot ahead of those in use.
  m_lastAccess = 0;
  ++m_generation;
}

bool CCacheBlockSMB::Save(char const* data, unsigned long long generation) {
  unsigned int size = 0;
  unsigned int block = 0;
  bool assigned = false;
  {
    std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
    assigned = generation == m_generation;
    size = m_blockSize;
    block = m_blockNumber;
  }
  // The slot may be freed during this write, but its reservation keeps it from being handed out. A
  // block of size 0 counts as a failed write, since the cache file refuses empty transfers.
  const bool written = assigned && data && m_cacheFile->Save(m_cacheOffset, data, size);
  const unsigned int crc = written ? BlockCrc(data, size) : 0;

  std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
  // A reserved slot is never handed out again before this, so the reservation is still ours to
  // end, whatever became of the block.
  m_reserved = false;
  if (generation != m_generation) return false;  // freed before or while its bytes were written
  if (!written) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheBlockSMB::Save Error");
    FreeLocked();
    return false;
  }
  m_crc = crc;
  m_valid = true;
  m_lastAccess = m_cacheFile->NextAccessTick();
  CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheBlockSMB::Save [Block : %u, Size : %u]", block,
                              size);
  return true;
}

unsigned int CCacheBlockSMB::Load(char* buffer, unsigned int n, unsigned long long fileNo,
                                  unsigned int block) {
  if (!buffer || n == 0) return 0;
  unsigned long long generation = 0;
  unsigned int size = 0;
  unsigned int crc = 0;
  {
    std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
    if (!m_valid || m_fileNo != fileNo || m_blockNumber != block) return 0;
    // Counted under the same lock hold as the check above, so the slot cannot be evicted before
    // the read starts.
    ++m_loading;
    generation = m_generation;
    size = m_blockSize;
    crc = m_crc;
  }
  // The CRC covers the whole block, so the whole block is read whatever the caller asked for.
  std::vector<char> bytes(size);
  const bool intact =
      m_cacheFile->Load(m_cacheOffset, bytes.data(), size) && BlockCrc(bytes.data(), size) == crc;

  std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
  --m_loading;
  // This comes before the intact check: bytes that mismatch because the slot was reassigned must
  // not free its new block.
  if (generation != m_generation) return 0;  // freed or reassigned meanwhile
  if (!intact) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheBlockSMB::Load Error");
    FreeLocked();
    return 0;
  }
  m_lastAccess = m_cacheFile->NextAccessTick();
  // For a 65536-byte block and n = 10, all 65536 bytes were checked and 10 are copied.
  const unsigned int copied = std::min(n, size);
  std::memcpy(buffer, bytes.data(), copied);
  return copied;
}

unsigned long long CCacheBlockSMB::GetFileNo() const {
  std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
  return m_fileNo;
}

unsigned int CCacheBlockSMB::GetBlockNum() const {
  std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
  return m_blockNumber;
}

unsigned int CCacheBlockSMB::GetBlockSize() const {
  std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
  return m_blockSize;
}

unsigned int CCacheBlockSMB::GetCrc() const {
  std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
  return m_crc;
}

// Covers reads only: a slot reserved for a Save reports false here, although eviction treats it as
// busy.
bool CCacheBlockSMB::IsLoading() const {
  std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
  return m_loading > 0;
}

unsigned long long CCacheBlockSMB::GetLastAccessTime() const {
  std::lock_guard<std::mutex> lock(m_cacheFile->m_slotLock);
  return m_lastAccess;
}
