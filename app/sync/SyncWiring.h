// Connects the folder sync's services with each other and with the storage layer below them,
// which reach one another only through hook structs: the cleanup's "is a sync running" question
// and the watcher's start of a run go to the shared SyncManager, and the engine's storage backend
// asks it whether it runs and stops it (when the engine has stopped). The services above the
// sync (the settings backup, the browser's uploads) hand in their own answers.
//
// The application calls installSyncHooks() once at start-up, before the first sync. Every hook
// looks the shared instances up when it is called, so a reset instance (tests) is never reached.
//
// Thread safety: installSyncHooks() may be called from any thread; the hooks it installs may be
// called from any thread.
#pragma once

#include <functional>

namespace kc {

struct SyncNeighbourChecks {
  // True while a settings backup runs; empty: there is none.
  std::function<bool()> isSettingsBackupRunning;
  // True while the cloud file browser uploads; empty: there is none.
  std::function<bool()> isBrowserUploadRunning;
};

void installSyncHooks(SyncNeighbourChecks neighbours = {});

}  // namespace kc
