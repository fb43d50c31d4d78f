/*
 * Links a file's data manager to the process-wide resource manager, which is told of path changes,
 * blocks read and blocks made stale by a write. Calls are keyed by the storage file number and,
 * for blocks, by block number.
 */
#include "CFileDataManager.h"

#include "CDataSocket.h"
#include "CResourceManager.h"
#include "CSysLog.h"
#include "DrdPacket.h"

namespace {
constexpr int kDebug = CSysLog::LOG_DEBUG;
}

CFileDataManager::CFileDataManager(CFileManager* fileManager) : m_fileManager(fileManager) {}

// Takes no lock itself, so a manager whose requests another thread can drop must override it.
bool CFileDataManager::WithServedRequest(CDataSocket& socket, const std::function<void(REQUEST_BLOCK&)>& fn) {
  REQUEST_BLOCK* request = socket.m_pReqBlock;
  if (!request) return false;
  fn(*request);
  return true;
}

void CFileDataManager::SetChangeFilePath(const std::u16string& path) {
  // An unchanged path ends here, without a call to the resource manager.
  if (path == m_fileInfo->filePath) return;
  m_fileInfo->filePath = path;
  CResourceManager::GetInstance()->ChangeFilePath(m_fileInfo->storageFileNo, path.c_str());
}

CPendingBlockSave CFileDataManager::ReserveResource(unsigned long long storageFileNo, int clientType,
                                                    long long offset, unsigned int size) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. FileNo=%llu, ClientType=%d, BlockOffset=%lld, BlockSize=%d",
                              __func__, __LINE__, storageFileNo, clientType, offset, size);
  // The byte offset becomes a block number, rounded down: offset 200000 with 65536-byte blocks
  // gives block 3. InvalidResource takes the block number directly.
  return CResourceManager::GetInstance()->Reserve(storageFileNo, clientType,
                                                  static_cast<unsigned int>(offset / kBlockSize), size);
}

void CFileDataManager::InvalidResource(unsigned long long storageFileNo, unsigned int block) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. FileNo=%llu,ulBlockNum=%d", __func__, __LINE__, storageFileNo,
                              block);
  CResourceManager::GetInstance()->Invalid(storageFileNo, block);
}
