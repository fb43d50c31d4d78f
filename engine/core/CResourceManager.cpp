/*
 * Maps a storage file number to the objects that hold the file's blocks and passes saves, loads
 * and queries on to them. Block sets and download sources live in two maps, each behind its own
 * lock; a load copies the shared_ptr out under the lock and does its I/O after releasing it, so a
 * source closed meanwhile lives until the load is done. Construction reads the index, destruction
 * writes it. ReadIndex and WriteCacheInfo must agree byte for byte on its layout: the magic, then
 * a block section and a download section, either of which may be absent.
 */
#include "CResourceManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

#include "Base64.h"
#include "BlockBitmap.h"
#include "ByteCoding.h"
#include "CCacheDown.h"
#include "CCacheSMB.h"
#include "CSysLog.h"
#include "CUtility.h"
#include "CacheIndexRecords.h"

namespace {

constexpr char kIndexMagic[] = "Ventrix cache info file 0x0001";
// Less one for the terminating zero, which the file does not hold: the magic takes 30 bytes.
constexpr std::streamoff kIndexMagicSize = sizeof kIndexMagic - 1;
constexpr char kBlockSectionMarker[] = "S:";
constexpr char kDownloadSectionMarker[] = "D:";
constexpr std::streamsize kMarkerSize = 2;
// Longest path text decoded; a longer one is cut.
constexpr std::size_t kMaxPathTextSize = 2599;
// An index beyond this size is taken for damaged rather than read into memory.
constexpr std::streamoff kMaxIndexFileSize = 64LL * 1024 * 1024;

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
      .count();
}

// A record with its path decoded, held back until the whole section has been read. fileSize is the
// size the file had when the index was written.
struct DownloadEntry {
  unsigned long long fileNo;
  unsigned long long fileSize;
  std::u16string path;
};

// The download section after its marker: m records, then their path texts. Fails, leaving
// entries incomplete, when the records or the texts run past the end of the file.
bool ReadDownloadSection(std::istream& in, std::streamoff fileSize, std::vector<DownloadEntry>& entries) {
  uint32_t count = 0;
  if (!ReadFixed(in, count)) return false;
  const std::streamoff recordsSize = static_cast<std::streamoff>(count) * sizeof(CACHE_DOWN_RECORD);
  // Worked out and compared with the file's size before the vector is allocated, so a damaged
  // count fails here instead of asking for memory the file could never fill.
  const std::streamoff textStart = static_cast<std::streamoff>(in.tellg()) + recordsSize;
  if (textStart > fileSize) return false;
  std::vector<CACHE_DOWN_RECORD> records(count);
  if (!in.read(reinterpret_cast<char*>(records.data()), recordsSize)) return false;
  std::string texts(static_cast<std::size_t>(fileSize - textStart), '\0');
  if (!in.read(texts.data(), static_cast<std::streamsize>(texts.size()))) return false;

  std::size_t position = 0;
  for (const CACHE_DOWN_RECORD& record : records) {
    // Compared with what is left of the texts: position is at most texts.size(), so the
    // subtraction cannot wrap.
    if (record.pathLength > texts.size() - position) return false;
    const std::string text =
        texts.substr(position, std::min<std::size_t>(record.pathLength, kMaxPathTextSize));
    // Steps by the recorded length, not by the cut one; otherwise a path cut at 2599 characters
    // would shift the texts of the records after it.
    position += record.pathLength;
    entries.push_back({record.fileNo, record.fileSize, CUtility::a2w(base64_decode(text))});
  }
  return true;
}

}  // namespace

CResourceManager* CResourceManager::s_instance = nullptr;
std::mutex CResourceManager::m_mutexOfInstance;

// The lock spans the construction too, so two first callers cannot build two managers, of which
// one would delete the index the other needs.
CResourceManager* CResourceManager::GetInstance() {
  std::lock_guard<std::mutex> lock(m_mutexOfInstance);
  if (!s_instance) s_instance = new CResourceManager();
  return s_instance;
}

// The destructor runs under the instance lock: a GetInstance meanwhile waits until the index is
// written, then builds a manager that reads it. Pointers handed out earlier dangle afterwards.
void CResourceManager::ResetManager() {
  std::lock_guard<std::mutex> lock(m_mutexOfInstance);
  delete s_instance;
  s_instance = nullptr;
}

// m_indexPath asks m_cacheFile for its directory, so the header must go on declaring the cache
// file first: members are initialised in the order of their declaration. The maps and their locks
// come before both and are ready when ReadCacheInfo fills them.
CResourceManager::CResourceManager(long long maxCacheSize)
    : m_cacheFile(std::make_unique<CCacheFile>(maxCacheSize)),
      m_indexPath(m_cacheFile->GetCacheDirectory() + u"/_CACHE_INFO_.0") {
  ReadCacheInfo();
}

// The block sets go before the index is written, so a clean stop keeps only the downloaded files:
// the cache file they lived in is deleted.
CResourceManager::~CResourceManager() {
  ResetCacheSMB();
  m_cacheFile->DeleteCacheFile();
  WriteCacheInfo();
  std::lock_guard<std::mutex> lock(m_cacheDownLock);
  m_cacheDown.clear();
}

std::shared_ptr<CCache> CResourceManager::Open(unsigned long long fileNo, int type, char16_t const* path) {
  if (type == kTypeCacheFile) return OpenSMB(fileNo);
  if (type == kTypeDownload && path) return OpenDown(fileNo, path);
  return nullptr;
}

// The lookup and the creation share one lock, so callers asking for the same new number get the
// same set. A set without blocks stays in the map until it is closed or reset, which is why the
// listing methods look at GetCount.
std::shared_ptr<CCacheSMB> CResourceManager::OpenSMB(unsigned long long fileNo) {
  std::lock_guard<std::mutex> lock(m_cacheSMBLock);
  auto& set = m_cacheSMB[fileNo];
  if (!set) set = std::make_shared<CCacheSMB>(m_cacheFile.get(), fileNo);
  return set;
}

// The path counts only when the source is new. Reserve and ChangeFilePath rely on that: they pass
// an empty one and leave the path of an existing source alone.
std::shared_ptr<CCacheDown> CResourceManager::OpenDown(unsigned long long fileNo,
                                                       const std::u16string& path) {
  std::lock_guard<std::mutex> lock(m_cacheDownLock);
  auto& source = m_cacheDown[fileNo];
  if (!source) source = std::make_shared<CCacheDown>(fileNo, path);
  return source;
}

// Unlike OpenSMB, enters nothing for an unknown number, so a mere query does not fill the map with
// empty sets.
std::shared_ptr<CCacheSMB> CResourceManager::FindCacheSMB(unsigned long long fileNo) {
  std::lock_guard<std::mutex> lock(m_cacheSMBLock);
  auto found = m_cacheSMB.find(fileNo);
  return found == m_cacheSMB.end() ? nullptr : found->second;
}

std::shared_ptr<CCacheDown> CResourceManager::FindCacheDown(unsigned long long fileNo) {
  std::lock_guard<std::mutex> lock(m_cacheDownLock);
  auto found = m_cacheDown.find(fileNo);
  return found == m_cacheDown.end() ? nullptr : found->second;
}

void CResourceManager::Close(unsigned long long fileNo, int type) {
  if (type == kTypeCacheFile) {
    std::lock_guard<std::mutex> lock(m_cacheSMBLock);
    auto found = m_cacheSMB.find(fileNo);
    if (found == m_cacheSMB.end()) return;
    // Erasing drops only the map's share of the set; closing it first also reaches callers that
    // still hold it, such as a pending save.
    found->second->Close();
    m_cacheSMB.erase(found);
  } else if (type == kTypeDownload) {
    std::lock_guard<std::mutex> lock(m_cacheDownLock);
    m_cacheDown.erase(fileNo);
  }
}

void CResourceManager::Save(unsigned long long fileNo, int type, unsigned int block, unsigned int size,
                            char const* data) {
  // Refused before Reserve, which would otherwise enter a block that has no bytes to follow. Other
  // types are counted without data.
  if (type == kTypeCacheFile && !data) return;
  Reserve(fileNo, type, block, size).Write(data);
}

CPendingBlockSave CResourceManager::Reserve(unsigned long long fileNo, int type, unsigned int block,
                                            unsigned int size) {
  // Tested before either source is opened, so a save of no bytes leaves no new entry in the maps.
  if (size == 0) return {};
  if (type != kTypeCacheFile) {
    // A block may be counted before the file's path is known: the source is then made with an
    // empty path, which ChangeFilePath can set later.
    OpenDown(fileNo, u"")->Save(block, size, nullptr);
    return {};
  }
  std::shared_ptr<CCacheSMB> set = OpenSMB(fileNo);
  const CCacheSMB::ReservedBlock reserved = set->Reserve(block, size);
  // The pending save takes over the shared_ptr, so the set outlives a Close until the save is
  // gone. When the set has no slot to give, the caller gets an empty save.
  return reserved.slot ? CPendingBlockSave(std::move(set), reserved) : CPendingBlockSave();
}

// A nonzero result of the download source is final even when shorter than size; the two sources
// are not combined. When it delivers nothing, for example because its local file was deleted, the
// block set is asked. 0 means that neither had the block.
unsigned int CResourceManager::Load(unsigned long long fileNo, unsigned int block, unsigned int size,
                                    char* buffer) {
  if (auto source = FindCacheDown(fileNo)) {
    if (const unsigned int loaded = source->Load(block, size, buffer)) return loaded;
  }
  auto set = FindCacheSMB(fileNo);
  return set ? set->Load(block, size, buffer) : 0;
}

// A download source is left alone, so HasBlock may still be true afterwards.
void CResourceManager::Invalid(unsigned long long fileNo, unsigned int block) {
  if (auto set = FindCacheSMB(fileNo)) set->FreeBlock(block);
}

bool CResourceManager::HasBlock(unsigned long long fileNo, unsigned int block) {
  if (auto source = FindCacheDown(fileNo); source && source->HasBlock(block)) return true;
  auto set = FindCacheSMB(fileNo);
  return set && set->HasBlock(block);
}

// Blocks entered in the set are enough, but a download source has to prove itself by delivering
// the first byte of block 0: a count alone does not show that the local file can be read.
bool CResourceManager::HasFile(unsigned long long fileNo) {
  if (auto set = FindCacheSMB(fileNo); set && set->GetCount() > 0) return true;
  auto source = FindCacheDown(fileNo);
  char firstByte = 0;
  return source && source->Load(0, 1, &firstByte) > 0;
}

// The union of both, with block 0 in the highest bit: cached blocks 0 and 3 (0x90) and downloaded
// blocks 0 and 1 (0xC0) give 0xD0.
std::string CResourceManager::GetBitmapInfo(unsigned long long fileNo) {
  auto set = FindCacheSMB(fileNo);
  auto source = FindCacheDown(fileNo);
  return BlockBitmap::Merge(set ? set->GetBitmapInfo() : std::string(),
                            source ? source->GetBitmapInfo() : std::string());
}

// The larger of the two counts, not the size of the union: with blocks 0 and 3 cached and 0 and 1
// downloaded it is 2, although three different blocks can be had.
unsigned int CResourceManager::GetBlockCount(unsigned long long fileNo) {
  auto set = FindCacheSMB(fileNo);
  auto source = FindCacheDown(fileNo);
  return std::max(set ? set->GetCount() : 0u, source ? source->GetCount() : 0u);
}

void CResourceManager::GetFileList(std::vector<unsigned long long>& list) {
  {
    std::lock_guard<std::mutex> lock(m_cacheSMBLock);
    for (const auto& [fileNo, set] : m_cacheSMB)
      if (set->GetCount() > 0) list.push_back(fileNo);
  }
  // The scope above has released the block-set lock by now, as the two must not be held together.
  std::lock_guard<std::mutex> lock(m_cacheDownLock);
  for (const auto& [fileNo, source] : m_cacheDown)
    if (source->GetCount() > 0) list.push_back(fileNo);
}

void CResourceManager::ChangeFilePath(unsigned long long fileNo, char16_t const* path) {
  OpenDown(fileNo, u"")->ChangeFilePath(path);
}

// The map stays locked from the first Close to the Reset, so no new set can be opened on slots
// that are about to be emptied.
void CResourceManager::ResetCacheSMB() {
  std::lock_guard<std::mutex> lock(m_cacheSMBLock);
  for (const auto& entry : m_cacheSMB) entry.second->Close();
  m_cacheSMB.clear();
  m_cacheFile->Reset();
}

void CResourceManager::DeleteCacheSMB() {
  ResetCacheSMB();
  m_cacheFile->DeleteCacheFile();
}

bool CResourceManager::ReadCacheInfo() {
  const auto start = std::chrono::steady_clock::now();
  std::ifstream in(CUtility::w2a(m_indexPath), std::ios::binary);
  if (!in) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CResourceManager::ReadCacheInfo Error == No File");
    return false;
  }
  const bool read = ReadIndex(in);
  // Closed before the deletion below, since some systems refuse to delete an open file.
  in.close();
  if (read) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CResourceManager::ReadCacheInfo Spend_Time = %lld",
                                MillisecondsSince(start));
  } else {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG,
                                "CResourceManager::ReadCacheInfo Error == in_file.read()");
    // ReadIndex enters block sets as it goes, so those read before the damage have to be taken out
    // again.
    ResetCacheSMB();
  }
  CUtility::DeleteFile(m_indexPath.c_str());
  return read;
}

// Restores what the index holds; false for a damaged index. The download sources are made only
// once their whole section has been read, so a damaged index restores none.
bool CResourceManager::ReadIndex(std::istream& in) {
  in.seekg(0, std::ios::end);
  const std::streamoff fileSize = in.tellg();
  in.seekg(0, std::ios::beg);
  // Exactly 30 bytes is refused too: a complete index has at least one section after the magic. A
  // failed tellg, -1, also ends here.
  if (fileSize <= kIndexMagicSize) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CResourceManager::ReadCacheInfo Error == file_size : 0");
    return false;
  }
  char magic[kIndexMagicSize];
  if (fileSize > kMaxIndexFileSize || !in.read(magic, kIndexMagicSize) ||
      std::memcmp(magic, kIndexMagic, kIndexMagicSize) != 0)
    return false;

  char marker[kMarkerSize];
  if (!in.read(marker, kMarkerSize)) return true;
  if (std::memcmp(marker, kBlockSectionMarker, kMarkerSize) == 0) {
    int64_t cacheSize = 0;
    uint32_t count = 0;
    // The block lists point into the cache file, so one written for a larger cache could point
    // past the end of this one. An index from a smaller cache is accepted.
    if (!ReadFixed(in, cacheSize) || cacheSize > m_cacheFile->GetCacheSize() || !ReadFixed(in, count))
      return false;
    for (uint32_t i = 0; i < count; ++i) {
      uint64_t fileNo = 0;
      if (!ReadFixed(in, fileNo)) return false;
      if (!OpenSMB(fileNo)->LoadBlocks(in)) {
        Close(fileNo, kTypeCacheFile);
        return false;
      }
    }
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CResourceManager::ReadCacheInfo smb_count = %u", count);
    if (!in.read(marker, kMarkerSize)) return true;
  }
  // The marker is the first one in the file when there was no block section, otherwise the one
  // read after it. An unknown marker is passed over and still counts as success.
  if (std::memcmp(marker, kDownloadSectionMarker, kMarkerSize) == 0) {
    std::vector<DownloadEntry> entries;
    if (!ReadDownloadSection(in, fileSize, entries)) return false;
    for (const DownloadEntry& entry : entries) {
      auto source = OpenDown(entry.fileNo, entry.path);
      const unsigned long long size = source->GetFileSize();
      // A file changed since the index was written is dropped: one recorded with 999 bytes that
      // now has 1000 goes. For the rest, Set marks the blocks from the size alone, as the index
      // keeps no block list for downloads.
      if (size == 0 || size != entry.fileSize)
        Close(entry.fileNo, kTypeDownload);
      else
        source->Set(size);
    }
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CResourceManager::ReadCacheInfo down_count = %zu",
                                entries.size());
  }
  return true;
}

// Copies the shared_ptrs under each lock in turn and writes with neither held, so slow disk work
// blocks no other caller. With nothing to list it returns false before opening the file, which
// leaves an index already there untouched.
bool CResourceManager::WriteCacheInfo() {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::shared_ptr<CCacheSMB>> sets;
  {
    std::lock_guard<std::mutex> lock(m_cacheSMBLock);
    for (const auto& entry : m_cacheSMB)
      if (entry.second->GetCount() > 0) sets.push_back(entry.second);
  }
  std::vector<std::shared_ptr<CCacheDown>> sources;
  {
    std::lock_guard<std::mutex> lock(m_cacheDownLock);
    for (const auto& entry : m_cacheDown)
      if (entry.second->GetCount() > 0) sources.push_back(entry.second);
  }
  if (sets.empty() && sources.empty()) return false;

  const std::string indexPath = CUtility::w2a(m_indexPath);
  std::ofstream out(indexPath, std::ios::binary | std::ios::trunc);
  if (!out) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CResourceManager::WriteCacheInfo Error == Open Fail");
    return false;
  }
  out.write(kIndexMagic, kIndexMagicSize);

  if (!sets.empty()) {
    out.write(kBlockSectionMarker, kMarkerSize);
    WriteFixed(out, static_cast<int64_t>(m_cacheFile->GetCacheSize()));
    WriteFixed(out, static_cast<uint32_t>(sets.size()));
    for (const auto& set : sets) {
      WriteFixed(out, static_cast<uint64_t>(set->GetFileNo()));
      // The count of sets is already in the file, so a set that fails makes the whole index
      // unreadable and it is deleted.
      if (!set->SaveBlocks(out)) {
        out.close();
        CUtility::DeleteFile(m_indexPath.c_str());
        return false;
      }
    }
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CResourceManager::WriteCacheInfo smb_count = %zu",
                                sets.size());
  }

  if (!sources.empty()) {
    // Gathered apart because all records come before all texts: the reader can then find the start
    // of the texts from the count alone.
    std::string records;
    std::string texts;
    for (const auto& source : sources) {
      const std::string utf8Path = CUtility::w2a(source->GetFilePath());
      const std::string text = base64_encode(reinterpret_cast<const unsigned char*>(utf8Path.data()),
                                             static_cast<unsigned int>(utf8Path.size()));
      // The length is that of the Base64 text, not of the path: a path of 30 bytes is recorded as
      // 40.
      const CACHE_DOWN_RECORD record{source->GetFileNo(), source->GetFileSize(),
                                     static_cast<uint32_t>(text.size()), 0};
      records.append(reinterpret_cast<const char*>(&record), sizeof record);
      texts += text;
    }
    out.write(kDownloadSectionMarker, kMarkerSize);
    WriteFixed(out, static_cast<uint32_t>(sources.size()));
    out.write(records.data(), static_cast<std::streamsize>(records.size()));
    out.write(texts.data(), static_cast<std::streamsize>(texts.size()));
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CResourceManager::WriteCacheInfo down_count = %zu",
                                sources.size());
  }

  // Closing flushes what is still buffered, so an error such as a full disk may show only now; the
  // stream is therefore tested after it.
  out.close();
  if (!out) {
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CResourceManager::WriteCacheInfo Error == write fail");
    CUtility::DeleteFile(m_indexPath.c_str());
    return false;
  }
  CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CResourceManager::WriteCacheInfo Spend_Time = %lld",
                              MillisecondsSince(start));
  return true;
}
