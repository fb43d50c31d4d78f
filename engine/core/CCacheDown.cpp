/*
 * Answers block requests from a file's local copy, with a last block number and a byte count
 * describing how much of it is present. Save extends that prefix one block at a time, Set declares
 * a whole file and Reset empties it. Load copies this state under the lock and reads the file
 * without it; when the path cannot be converted or opened, or no byte is read, it calls Reset.
 */
#include "CCacheDown.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "BlockBitmap.h"
#include "CSysLog.h"
#include "CUtility.h"

namespace {

int OpenForReading(const std::string& path) {
  // Without this, the fallback below would try a file named just ".plxdata" in the working
  // directory.
  if (path.empty()) return -1;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd >= 0 ? fd : open((path + ".plxdata").c_str(), O_RDONLY | O_CLOEXEC);
}

// Reads up to size bytes at offset; the number read, stopping early only at the end of the file.
unsigned int ReadAt(int fd, char* buffer, unsigned int size, long long offset) {
  unsigned int done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, buffer + done, size - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    // An error other than an interruption ends the loop as the end of the file does; bytes already
    // read still count.
    if (got <= 0) break;
    done += static_cast<unsigned int>(got);
  }
  return done;
}

}  // namespace

CCacheDown::CCacheDown(unsigned long long fileNo, const std::u16string& path)
    : CCache(fileNo), m_filePath(path) {}

void CCacheDown::Save(unsigned int block, unsigned int size, char const*) {
  std::lock_guard<std::mutex> lock(m_lock);
  // The last block starts at -1, so block 0 is the first accepted. After block 1, a repeated 1 or
  // an early 3 is ignored and only 2 counts.
  if (static_cast<long long>(block) != m_lastBlock + 1) return;
  m_lastBlock = block;
  m_cacheSize += size;
  m_count = static_cast<unsigned int>(m_lastBlock + 1);
}

bool CCacheDown::HasBlock(unsigned int block) {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<long long>(block) <= m_lastBlock;
}

unsigned int CCacheDown::Load(unsigned int block, unsigned int size, char* buffer) {
  long long lastBlock = 0;
  unsigned long long cacheSize = 0;
  std::u16string path;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    lastBlock = m_lastBlock;
    cacheSize = m_cacheSize;
    path = m_filePath;
  }
  if (!buffer || static_cast<long long>(block) > lastBlock) return 0;
  const unsigned long long offset = static_cast<unsigned long long>(block) * kBlockSize;
  size = std::min(size, kBlockSize);
  // The last block may be short: with 131073 bytes counted, block 2 starts at 131072 and has 1
  // byte to give.
  if (static_cast<long long>(block) == lastBlock)
    size = static_cast<unsigned int>(
        std::min<unsigned long long>(size, cacheSize > offset ? cacheSize - offset : 0));
  if (size == 0) return 0;

  const std::string utf8Path = CUtility::w2a(path);
  // An empty result from a path that is not empty means the conversion failed.
  if (utf8Path.empty() && !path.empty()) {
    Reset();
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheDown::Load Error == GetLastError : %d",
                                CUtility::GetLastError());
    return 0;
  }
  const int fd = OpenForReading(utf8Path);
  if (fd < 0) {
    Reset();
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheDown::Load Error == CreateFile (File Path %s)",
                                utf8Path.c_str());
    return 0;
  }
  const unsigned int read = ReadAt(fd, buffer, size, static_cast<long long>(offset));
  close(fd);
  // A short read is returned as it is; only a read of nothing empties the source.
  if (read == 0) {
    Reset();
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CCacheDown::Load Error == ReadFile (File Path %s)",
                                utf8Path.c_str());
  }
  return read;
}

std::string CCacheDown::GetBitmapInfo() {
  std::lock_guard<std::mutex> lock(m_lock);
  return BlockBitmap::FirstBlocks(static_cast<unsigned long long>(m_lastBlock + 1));
}

// Takes the lock itself, so it must not be called with the lock held. The path is kept, so Save or
// Set can fill the source again.
void CCacheDown::Reset() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_cacheSize = 0;
  m_lastBlock = -1;
  m_count = 0;
}

void CCacheDown::Set(unsigned long long size) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Rounds up: 131073 bytes make 3 blocks, the last being number 2. Size 0 makes none and leaves
  // the last block at -1.
  const unsigned long long blocks = (size + kBlockSize - 1) / kBlockSize;
  m_cacheSize = size;
  m_lastBlock = static_cast<long long>(blocks) - 1;
  m_count = static_cast<unsigned int>(blocks);
}

unsigned long long CCacheDown::GetCacheSize() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_cacheSize;
}

unsigned long long CCacheDown::GetFileSize() { return CUtility::GetFileSize(GetFilePath().c_str()); }

std::u16string CCacheDown::GetFilePath() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_filePath;
}

// The counts stay as they are, so the next Load expects the same blocks under the new path. Null
// becomes an empty path.
void CCacheDown::ChangeFilePath(char16_t const* path) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_filePath = path ? path : u"";
}

long long CCacheDown::GetLastBlock() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_lastBlock;
}
