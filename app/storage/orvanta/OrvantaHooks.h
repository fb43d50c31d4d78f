// What the engine's storage backend asks of the folder sync and the settings backup, which sit
// above the storage layer: whether either is running (the logout waits for both to finish). A
// hook interface of the application's one shape (ApplicationRoot.h), handed to the backend where
// it is registered (OrvantaStorage::backend()); none() is the stand-in for a process without
// either service: nothing runs.
//
// Thread safety: called from the threads of storage operations and of the logout;
// implementations must be callable from any thread.
#pragma once

#include <memory>

namespace kc {

class OrvantaHooks {
 public:
  virtual ~OrvantaHooks() = default;
  // True while a folder-sync run is in progress.
  virtual bool isFolderSyncRunning() = 0;
  // True while an automatic or manual settings backup is in progress.
  virtual bool isSettingsBackupRunning() = 0;

  static std::shared_ptr<OrvantaHooks> none();
};

}  // namespace kc
