// Connects the settings backup with the folder sync's services: the cleanup refuses to start,
// and the engine's storage backend keeps its engine, while the shared BackupManager runs. The
// application calls it once at start-up in place of installSyncHooks() (SyncWiring.h), with the
// browser's own check.
//
// Thread safety: as installSyncHooks(); the installed check looks the shared manager up each time
// it is called, so a reset manager (tests) is never reached.
#pragma once

#include <functional>

namespace kc {

void installSyncHooksWithBackup(std::function<bool()> isBrowserUploadRunning = {});

}  // namespace kc
