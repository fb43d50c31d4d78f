// A data socket's way back to its file's data manager, which it does not own. Cleared when the
// manager lets go of the socket (ResetParentPointer), so that no later event reaches it; a call
// through it holds the manager for its length, so the manager cannot go away in the middle.
//
// Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "CFileDataManager.h"
#include "RequestBlock.h"

class CFileDataManagerLink {
 public:
  explicit CFileDataManagerLink(std::weak_ptr<CFileDataManager> manager) : m_manager(std::move(manager)) {}

  std::shared_ptr<CFileDataManager> Get() {
    std::lock_guard lock(m_mutex);
    return m_manager.lock();
  }
  void Reset() {
    std::lock_guard lock(m_mutex);
    m_manager.reset();
  }

  // Reports the socket's event (CFileDataManager::Event) while the manager is there.
  void Notify(unsigned int socketId, int event) {
    if (const std::shared_ptr<CFileDataManager> manager = Get()) manager->OnRecive(socketId, event);
  }

  // Runs fn on the socket's request while the manager is there (CFileDataManager::WithServedRequest).
  bool WithServedRequest(CDataSocket& socket, const std::function<void(REQUEST_BLOCK&)>& fn) {
    const std::shared_ptr<CFileDataManager> manager = Get();
    return manager && manager->WithServedRequest(socket, fn);
  }

  // Keeps the block a read piece brought in the block cache.
  void KeepBlock(unsigned long long storageFileNo, const REQUEST_BLOCK& request, const unsigned char* data,
                 unsigned int length) {
    ReserveBlock(storageFileNo, request, length).Write(reinterpret_cast<const char*>(data));
  }
  // The same in two steps: the block is entered now, its bytes written by the returned save.
  CPendingBlockSave ReserveBlock(unsigned long long storageFileNo, const REQUEST_BLOCK& request,
                                 unsigned int length) {
    if (length == 0) return {};
    const std::shared_ptr<CFileDataManager> manager = Get();
    return manager
               ? manager->ReserveResource(storageFileNo, request.clientType,
                                          static_cast<long long>(request.blockNumber * kBlockSize), length)
               : CPendingBlockSave();
  }

 private:
  std::mutex m_mutex;
  std::weak_ptr<CFileDataManager> m_manager;
};
