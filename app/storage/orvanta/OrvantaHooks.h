// What the engine's storage backend asks of the folder sync and the settings backup, which sit
// above the storage layer: whether either is running (the logout waits for both to finish) and
// stopping the folder sync (when the engine has stopped). Those layers install their functions
// when they start; an empty function means the service is not there, so it is not running and
// there is nothing to stop.
//
// Thread safety: the functions are called from the threads of storage operations and the logout;
// installed functions must be callable from any thread. install() and installed() are
// thread-safe.
#pragma once

#include <functional>

namespace kc {

struct OrvantaHooks {
  // True while a folder-sync run is in progress.
  std::function<bool()> isFolderSyncRunning;
  // Stops a running folder sync without waiting for it.
  std::function<void()> cancelFolderSync;
  // True while an automatic or manual settings backup is in progress.
  std::function<bool()> isSettingsBackupRunning;

  // The process-wide hooks; install({}) removes them.
  static void install(OrvantaHooks hooks);
  static OrvantaHooks installed();
};

}  // namespace kc
