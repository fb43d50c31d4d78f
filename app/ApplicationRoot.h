// The application's composition root: the one place that knows every layer, called once by the
// shell at start-up, before the first login. It registers the storage backends with the Storage
// factory (storage type 1 the engine's storage, 2 the scripted HTTP storage) and installs every
// hook of the lower layers: the links between the account client, the backends, the folder sync,
// its watcher and cleanup, and the settings backup, and the shell's own implementations handed in
// as ShellServices (among them the storage layer's session hooks). The links look the shared instances up
// each time they are called, so an instance reset meanwhile (tests) is never reached. It makes the
// one record of running work (RunningWork) that the guards read and the work marks.
//
// The hook shape. A lower layer that must call up into a higher one, or across to a neighbour it
// may not include, declares what it needs as an abstract class named <Something>Hooks in its own
// folder, every function pure virtual. The object that calls it holds it as std::shared_ptr and
// receives it through one setter (setHooks(); a storage backend where it is registered); an
// object that calls several receives them together in one struct of such pointers (SyncHooks,
// BackupHooks). Until then it uses the stand-in XHooks::none() from the hook header, which
// answers "nothing is there": nothing running, offline, nothing to stop; a struct's members
// start as their stand-ins. Only this root installs hooks; tests install recording ones.
//
// Thread safety: call composeApplication() on the main thread before any sync, backup or
// storage operation starts; the installed links may be called from any thread. The managers keep
// the record for their instances to come, so a reset (tests) still marks its runs there.
#pragma once

#include <memory>

#include "RunningWork.h"
#include "StorageSessionHooks.h"
#include "SyncHooks.h"
#include "backup/BackupHooks.h"

namespace kc {

// What the shell hands in: its windows and status item as the sync and the backup see them, and
// what follows the end of the account's storage session. A member left as it is keeps the
// stand-in.
struct ShellServices {
  SyncHooks sync;
  std::shared_ptr<StorageSessionHooks> storageSession = StorageSessionHooks::none();
  std::shared_ptr<BackupShellHooks> backupShell = BackupShellHooks::none();
  std::shared_ptr<BackupBrowserHooks> backupBrowser = BackupBrowserHooks::none();
};

// Returns the application's one record of running work, made here and handed to the sync, the
// backup and the cleanup, which hold its tokens while they run; the shell hands it on to its own
// work and guards. The links installed here that ask what runs read it.
std::shared_ptr<RunningWork> composeApplication(const ShellServices& shell);

}  // namespace kc
