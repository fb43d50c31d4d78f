/*
 * Hands one captureless "is it running" check to the cleanup, the watcher and the storage backend,
 * alongside the neighbours' own answers.
 */
#include "SyncWiring.h"

#include "CleanupManager.h"
#include "FSEventManager.h"
#include "OrvantaHooks.h"
#include "SyncManager.h"

namespace kc {

void installSyncHooks(SyncNeighbourChecks neighbours) {
  const auto isSyncRunning = [] { return SyncManager::sharedInstance().isRunning(); };
  CleanupManager::sharedInstance().setBusyChecks(
      {isSyncRunning, neighbours.isSettingsBackupRunning, neighbours.isBrowserUploadRunning});
  FSEventManager::sharedInstance().setSyncHooks(
      {isSyncRunning, [] { SyncManager::sharedInstance().sync(); }});
  // The backup check is moved only here, its last use; the cleanup's hooks above needed a copy.
  OrvantaHooks::install({isSyncRunning, [] { SyncManager::sharedInstance().cancel(); },
                         std::move(neighbours.isSettingsBackupRunning)});
}

}  // namespace kc
