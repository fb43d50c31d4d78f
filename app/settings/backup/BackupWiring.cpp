#include "backup/BackupWiring.h"

#include "SyncWiring.h"
#include "backup/BackupManager.h"

namespace kc {

void installSyncHooksWithBackup(std::function<bool()> isBrowserUploadRunning) {
  installSyncHooks(
      {[] { return BackupManager::sharedInstance().isRunning(); }, std::move(isBrowserUploadRunning)});
}

}  // namespace kc
