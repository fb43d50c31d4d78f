// The engine's directory of block sources, keyed by storage file number: per cloud file a set
// of blocks in the cache file (source type 1) and a downloaded local file (source type 2). It
// owns the cache file, and keeps the downloaded-file sources across runs in the cache index
// "_CACHE_INFO_.0": written when the manager is destroyed, read back and deleted when the next
// one is constructed.
//
// Thread safety: every member may be called from any thread while the instance lives; the
// instance must not be in use when ResetManager destroys it. The block-set lock and the download
// lock are never held together.
#pragma once

#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CCacheFile.h"
#include "CPendingBlockSave.h"

class CCache;
class CCacheDown;
class CCacheSMB;

class CResourceManager {
 public:
  static constexpr int kTypeCacheFile = 1;
  static constexpr int kTypeDownload = 2;

  // The process-wide instance, created on first use.
  static CResourceManager* GetInstance();
  static void ResetManager();

  // maxCacheSize bounds the cache file (tests use small ones).
  explicit CResourceManager(long long maxCacheSize = CCacheFile::kDefaultCacheSize);
  ~CResourceManager();
  CResourceManager(const CResourceManager&) = delete;
  CResourceManager& operator=(const CResourceManager&) = delete;

  // type 1: the block set; type 2 with a path: the download source; otherwise none.
  std::shared_ptr<CCache> Open(unsigned long long fileNo, int type, char16_t const* path);
  std::shared_ptr<CCacheSMB> OpenSMB(unsigned long long fileNo);
  // An existing source keeps its path.
  std::shared_ptr<CCacheDown> OpenDown(unsigned long long fileNo, const std::u16string& path);
  std::shared_ptr<CCacheSMB> FindCacheSMB(unsigned long long fileNo);
  std::shared_ptr<CCacheDown> FindCacheDown(unsigned long long fileNo);
  void Close(unsigned long long fileNo, int type);

  // type 1 stores the block in the cache file; any other type only counts it for the download.
  void Save(unsigned long long fileNo, int type, unsigned int block, unsigned int size, char const* data);
  // Save in two steps: the block is entered now and its bytes written by the returned save's
  // Write (type 1); any other type is counted now and the save is empty.
  CPendingBlockSave Reserve(unsigned long long fileNo, int type, unsigned int block, unsigned int size);
  // The downloaded file first, then the cache file; the bytes delivered.
  unsigned int Load(unsigned long long fileNo, unsigned int block, unsigned int size, char* buffer);
  // Drops the block from the cache file.
  void Invalid(unsigned long long fileNo, unsigned int block);
  bool HasBlock(unsigned long long fileNo, unsigned int block);
  bool HasFile(unsigned long long fileNo);
  std::string GetBitmapInfo(unsigned long long fileNo);
  unsigned int GetBlockCount(unsigned long long fileNo);
  // Appends the file numbers of the sources holding blocks, block sets first (a number may
  // appear twice).
  void GetFileList(std::vector<unsigned long long>& list);
  void ChangeFilePath(unsigned long long fileNo, char16_t const* path);
  // Drops every block set and empties the cache file's slots.
  void ResetCacheSMB();
  void DeleteCacheSMB();

  bool ReadCacheInfo();
  bool WriteCacheInfo();

  CCacheFile& GetCacheFile() { return *m_cacheFile; }
  std::u16string GetIndexPath() const { return m_indexPath; }

 private:
  bool ReadIndex(std::istream& in);

  static CResourceManager* s_instance;
  static std::mutex m_mutexOfInstance;

  std::map<unsigned long long, std::shared_ptr<CCacheSMB>> m_cacheSMB;
  std::mutex m_cacheSMBLock;
  std::map<unsigned long long, std::shared_ptr<CCacheDown>> m_cacheDown;
  std::mutex m_cacheDownLock;
  std::unique_ptr<CCacheFile> m_cacheFile;
  std::u16string m_indexPath;
};
