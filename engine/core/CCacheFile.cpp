/*
 * Owns the cache file and the table of slots cut from it. GetEmptyBlock hands out new slots until
 * the high-water mark reaches the cache size, then evicts; GetThisBlock finds or creates the slot
 * at a given offset. Slots move their bytes through Save and Load, which hold the file lock for
 * the whole transfer and recreate the file if it is not open. The slot table has a lock of its
 * own, so table work does not wait for file access.
 */
#include "CCacheFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "CCacheBlockSMB.h"
#include "CSysLog.h"
#include "CUtility.h"

namespace {

// pwrite/pread until n bytes are through or the call fails or meets the end of the file.
template <typename Transfer, typename Buffer>
bool TransferAll(Transfer transfer, int fd, Buffer buffer, unsigned int n, long long offset) {
  unsigned int done = 0;
  while (done < n) {
    const ssize_t got = transfer(fd, buffer + done, n - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    // A partial transfer counts as failure, including a read that meets the end of the file.
    if (got <= 0) return false;
    done += static_cast<unsigned int>(got);
  }
  return true;
}

}  // namespace

long long CCacheFile::CacheSizeFor(unsigned long long freeBytes, long long maxCacheSize) {
  const long long wholeSlots = std::max(maxCacheSize, 0LL) / kSlotSize * kSlotSize;
  if (freeBytes >= static_cast<unsigned long long>(wholeSlots)) return wholeSlots;
  // With 100000000 bytes free and a maximum of 104857600, half is 50000000, which holds 762 whole
  // slots, or 49938432 bytes. Less than two slots' worth of free space gives 0, a cache that hands
  // out nothing.
  return static_cast<long long>(freeBytes / 2) / kSlotSize * kSlotSize;
}

CCacheFile::CCacheFile(long long maxCacheSize) {
  m_cacheDirectory = CUtility::a2w(CUtility::GetEngineDataDirectory());
  m_cacheFilePath = m_cacheDirectory + u"/_SMB_CACHE_.0";
  std::error_code ignored;
  std::filesystem::create_directories(CUtility::w2a(m_cacheDirectory), ignored);
  m_cacheSize = CacheSizeFor(CUtility::GetFreeDiskSize(m_cacheDirectory.c_str()), maxCacheSize);
  // A failure here is not final: Save and Load try again through OpenIfClosedLocked.
  CreateCacheFile();
}

// The file stays on disk; the next creation truncates it.
CCacheFile::~CCacheFile() {
  Reset();
  std::lock_guard<std::mutex> lock(m_fileLock);
  if (m_fd >= 0) close(m_fd);
}

bool CCacheFile::CreateCacheFile() {
  std::lock_guard<std::mutex> lock(m_fileLock);
  return CreateCacheFileLocked();
}

// Needs the file lock held by the caller. The slot table is not touched, so slots filled earlier
// still describe their old bytes and depend on the CRC check in Load to notice the change.
bool CCacheFile::CreateCacheFileLocked() {
  if (m_fd >= 0) close(m_fd);
  std::error_code ignored;
  std::filesystem::create_directories(CUtility::w2a(m_cacheDirectory), ignored);
  m_fd = open(CUtility::w2a(m_cacheFilePath).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (m_fd < 0) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheFile::CreateCacheFile Error : %d", errno);
    return false;
  }
  SetFileLength();
  return true;
}

// Allocates the whole file once, so that block writes never grow it.
void CCacheFile::SetFileLength() {
  if (m_cacheSize <= 0) return;
  if (posix_fallocate(m_fd, 0, m_cacheSize) == 0) return;
  // Fallback where space cannot be reserved: this sets the length only, so later writes can still
  // run out of disk space.
  if (ftruncate(m_fd, m_cacheSize) != 0)
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheFile::SetFileLength Error : %d", errno);
}

// Also brings the file back when a slot is saved or loaded after DeleteCacheFile.
bool CCacheFile::OpenIfClosedLocked() { return m_fd >= 0 || CreateCacheFileLocked(); }

bool CCacheFile::Save(long long offset, char const* data, unsigned int n) {
  if (!data || n == 0) return false;
  std::lock_guard<std::mutex> lock(m_fileLock);
  if (!OpenIfClosedLocked()) return false;
  if (!TransferAll(pwrite, m_fd, data, n, offset)) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheFile::Save Error");
    return false;
  }
  return true;
}

bool CCacheFile::Load(long long offset, char* buffer, unsigned int n) {
  if (!buffer || n == 0) return false;
  std::lock_guard<std::mutex> lock(m_fileLock);
  if (!OpenIfClosedLocked()) return false;
  if (!TransferAll(pread, m_fd, buffer, n, offset)) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheFile::Load Error");
    return false;
  }
  return true;
}

void CCacheFile::DeleteCacheFile() {
  std::lock_guard<std::mutex> lock(m_fileLock);
  if (m_fd >= 0) {
    if (ftruncate(m_fd, 0) != 0)
      CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheFile::DeleteCacheFile Error : %d", errno);
    close(m_fd);
    // Marks the file as closed, so that the next Save or Load creates a new one instead of using a
    // stale descriptor.
    m_fd = -1;
  }
  CUtility::DeleteFile(m_cacheFilePath.c_str());
}

void CCacheFile::Reset() {
  std::lock_guard<std::mutex> lock(m_slotLock);
  // Destroying a slot does not notify its owner, so a block set still holding the pointer would be
  // left with a dangling one.
  m_slots.clear();
  m_highWater = 0;
}

bool CCacheFile::Find_Oldeast_Block(const std::unique_ptr<CCacheBlockSMB>& a,
                                    const std::unique_ptr<CCacheBlockSMB>& b) {
  return a->m_lastAccess < b->m_lastAccess;
}

CCacheBlockSMB* CCacheFile::NewSlotLocked() {
  // The mark grows only here, by one slot at a time, so each offset is slot-aligned and used once
  // until Reset.
  m_slots.push_back(std::make_unique<CCacheBlockSMB>(this, m_highWater));
  m_highWater += kSlotSize;
  return m_slots.back().get();
}

CCacheBlockSMB* CCacheFile::GetEmptyBlock() {
  std::lock_guard<std::mutex> lock(m_slotLock);
  if (m_cacheSize <= 0) return nullptr;
  // Fresh space comes first, even when freed slots exist; those are reused only once the file is
  // fully handed out.
  CCacheBlockSMB* slot = m_highWater < m_cacheSize ? NewSlotLocked() : EvictLocked();
  if (slot) {
    // Set under the same lock hold that chose the slot, so a second caller cannot be given it too.
    slot->m_reserved = true;
    slot->m_lastAccess = NextAccessTick();
  }
  return slot;
}

// The least recently used slot that is not busy, freed. Busy slots passed over on the way move
// to the end of the table, so the next scan meets them last.
CCacheBlockSMB* CCacheFile::EvictLocked() {
  std::vector<std::unique_ptr<CCacheBlockSMB>> setAside;
  CCacheBlockSMB* chosen = nullptr;
  while (!m_slots.empty()) {
    // Among equal ticks the first in the table wins, so freed slots, all at 0, are taken in table
    // order.
    auto oldest = std::min_element(m_slots.begin(), m_slots.end(), Find_Oldeast_Block);
    if (!(*oldest)->IsBusyLocked()) {
      chosen = oldest->get();
      break;
    }
    setAside.push_back(std::move(*oldest));
    // The move left a null pointer in the table, which the next comparison would dereference.
    m_slots.erase(oldest);
  }
  for (auto& slot : setAside) m_slots.push_back(std::move(slot));
  // Runs with the slot lock held, as the owner's Remove is called from here and its lock comes
  // second in the lock order.
  if (chosen) chosen->FreeLocked();
  return chosen;
}

CCacheBlockSMB* CCacheFile::GetThisBlock(long long offset) {
  if (offset < 0 || offset >= m_cacheSize || offset % kSlotSize != 0) return nullptr;
  std::lock_guard<std::mutex> lock(m_slotLock);
  if (offset < m_highWater) {
    // Eviction reorders the table, so a slot's position does not tell its offset and the table has
    // to be searched.
    auto found = std::find_if(m_slots.begin(), m_slots.end(),
                              [offset](const auto& slot) { return slot->GetCacheOffset() == offset; });
    return found == m_slots.end() ? nullptr : found->get();
  }
  // Slots skipped on the way are created empty: asking an unused cache for offset 65536 also
  // creates the slot at 0.
  CCacheBlockSMB* slot = nullptr;
  while (m_highWater <= offset) slot = NewSlotLocked();
  return slot;
}
