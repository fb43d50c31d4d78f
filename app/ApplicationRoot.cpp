#include "ApplicationRoot.h"

#include <QDesktopServices>

#include "CleanupManager.h"
#include "FSEventManager.h"
#include "MorvaneStorage.h"
#include "OrvantaStorage.h"
#include "Server.h"
#include "Storage.h"
#include "SyncManager.h"
#include "backup/BackupManager.h"

namespace kc {
namespace {

bool isSyncRunning() { return SyncManager::sharedInstance().isRunning(); }
bool isBackupRunning() { return BackupManager::sharedInstance().isRunning(); }

class ServerLinks : public ServerHooks {
 public:
  void cancelFolderSync() override { SyncManager::sharedInstance().cancel(); }
  void cancelStorageOperations() override { Storage::cancelAll(); }
  bool openURL(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

class EngineStorageLinks : public OrvantaHooks {
 public:
  bool isFolderSyncRunning() override { return isSyncRunning(); }
  bool isSettingsBackupRunning() override { return isBackupRunning(); }
};

class WatcherLinks : public FSEventHooks {
 public:
  bool isSyncRunning() override { return kc::isSyncRunning(); }
  void startSync() override { SyncManager::sharedInstance().sync(); }
};

class CleanupLinks : public CleanupHooks {
 public:
  explicit CleanupLinks(std::shared_ptr<RunningWork> runningWork) : runningWork_(std::move(runningWork)) {}
  bool isSyncRunning() override { return kc::isSyncRunning(); }
  bool isBackupRunning() override { return kc::isBackupRunning(); }
  bool isBrowserUploadRunning() override { return runningWork_->isRunning(WorkKind::BrowserTransfer); }

 private:
  const std::shared_ptr<RunningWork> runningWork_;
};

class BackupCleanupLink : public BackupCleanupHooks {
 public:
  bool isCleanupRunning() override { return CleanupManager::sharedInstance().isCleanupProc(); }
};

}  // namespace

std::shared_ptr<RunningWork> composeApplication(const ShellServices& shell) {
  const std::shared_ptr<RunningWork> runningWork = RunningWork::make();
  Storage::registerBackend(OrvantaStorage::kStorageType,
                           OrvantaStorage::backend(std::make_shared<EngineStorageLinks>()));
  Storage::registerBackend(MorvaneStorage::kStorageType, MorvaneStorage::backend());
  Server::sharedInstance().setHooks(std::make_shared<ServerLinks>());
  Storage::setHooks(shell.storageSession);
  SyncManager::sharedInstance().setHooks(shell.sync);
  FSEventManager::sharedInstance().setHooks(std::make_shared<WatcherLinks>());
  CleanupManager::sharedInstance().setHooks(std::make_shared<CleanupLinks>(runningWork));
  BackupManager::sharedInstance().setHooks(
      {shell.backupShell, shell.backupBrowser, std::make_shared<BackupCleanupLink>()});
  return runningWork;
}

}  // namespace kc
