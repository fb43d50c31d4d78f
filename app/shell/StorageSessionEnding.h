// What the application does when the storage layer reports that the account's storage session has
// ended (StorageSessionHooks.h); the composition root installs it.
// - The engine stopped: the folder sync refuses to start from then on, the run in progress and every
//   running storage operation are cancelled and the account's login flag is cleared at once, on
//   the reporting thread; then, on the main thread,
//   the account is logged out and the account-in-use alert ends the process
//   (alertEngineStoppedOnOtherDevice).
// - An unknown storage type: the account is logged out, then the fatal alert ends the process
//   (FatalAlert).
// The reporting thread waits for the main thread's part: the operation that met the end can go no
// further, and the objects the factory did not make must not reach their callers first.
//
// Thread safety: any thread; from another thread than the main one the call waits until the main
// thread has shown the alert and the user has answered it.
#pragma once

#include "StorageSessionHooks.h"

namespace kc {

class StorageSessionEnding : public StorageSessionHooks {
 public:
  void storageSessionEnded(StorageSessionEnd reason) override;
};

}  // namespace kc
