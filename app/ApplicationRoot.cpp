/*
 * Small adapter classes answer the lower layers' hook questions by looking up one kind of work in
 * a shared RunningWork, or forward a request to a manager or to Qt. composeApplication() makes
 * that record first, since the adapters take it in their constructors, then gives the same object
 * to the sync, cleanup and backup managers and returns it. A run that one manager marks there is
 * therefore what the guards of the others read.
 */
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

class ServerLinks : public ServerHooks {
 public:
  void cancelFolderSync() override { SyncManager::sharedInstance().cancel(); }
  void cancelStorageOperations() override { Storage::cancelAll(); }
  bool openURL(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

// The links that ask what runs read the application's record, which outlives the managers'
// shared instances.
class RecordLinks {
 public:
  explicit RecordLinks(std::shared_ptr<RunningWork> runningWork) : runningWork_(std::move(runningWork)) {}

 protected:
  bool runs(WorkKind kind) const { return runningWork_->isRunning(kind); }

 private:
  // Shared ownership keeps the record alive while a layer still holds the link, even if the caller
  // has dropped the returned pointer.
  const std::shared_ptr<RunningWork> runningWork_;
};

// RecordLinks is a private base, the default for a class, so holders of the link see the hook
// interface and not the record behind it.
class EngineStorageLinks : public OrvantaHooks, RecordLinks {
 public:
  using RecordLinks::RecordLinks;
  bool isFolderSyncRunning() override { return runs(WorkKind::Sync); }
  bool isSettingsBackupRunning() override { return runs(WorkKind::Backup); }
};

class WatcherLinks : public FSEventHooks, RecordLinks {
 public:
  using RecordLinks::RecordLinks;
  bool isSyncRunning() override { return runs(WorkKind::Sync); }
  void startSync() override { SyncManager::sharedInstance().sync(); }
};

class CleanupLinks : public CleanupHooks, RecordLinks {
 public:
  using RecordLinks::RecordLinks;
  bool isSyncRunning() override { return runs(WorkKind::Sync); }
  bool isBackupRunning() override { return runs(WorkKind::Backup); }
  // The record is asked for the BrowserTransfer kind, so whatever is marked under it counts as an
  // upload here.
  bool isBrowserUploadRunning() override { return runs(WorkKind::BrowserTransfer); }
};

class BackupCleanupLink : public BackupCleanupHooks, RecordLinks {
 public:
  using RecordLinks::RecordLinks;
  bool isCleanupRunning() override { return runs(WorkKind::Cleanup); }
};

}  // namespace

std::shared_ptr<RunningWork> composeApplication(const ShellServices& shell) {
  const std::shared_ptr<RunningWork> runningWork = RunningWork::make();
  Storage::registerBackend(OrvantaStorage::kStorageType,
                           OrvantaStorage::backend(std::make_shared<EngineStorageLinks>(runningWork)));
  Storage::registerBackend(MorvaneStorage::kStorageType, MorvaneStorage::backend());
  Server::sharedInstance().setHooks(std::make_shared<ServerLinks>());
  Storage::setHooks(shell.storageSession);
  SyncManager::sharedInstance().setHooks(shell.sync);
  SyncManager::setRunningWork(runningWork);
  FSEventManager::sharedInstance().setHooks(std::make_shared<WatcherLinks>(runningWork));
  CleanupManager::sharedInstance().setHooks(std::make_shared<CleanupLinks>(runningWork));
  CleanupManager::setRunningWork(runningWork);
  // Two of the three hooks come from the shell; the cleanup link is made here because it needs the
  // record.
  BackupManager::sharedInstance().setHooks(
      {shell.backupShell, shell.backupBrowser, std::make_shared<BackupCleanupLink>(runningWork)});
  BackupManager::setRunningWork(runningWork);
  return runningWork;
}

}  // namespace kc
