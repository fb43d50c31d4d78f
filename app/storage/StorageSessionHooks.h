// What the storage layer tells the application when the account's storage session has ended under
// it, so that the application decides what follows rather than the storage layer: the engine has
// stopped (it answered -955: the account is in use on another device), or the account's storage
// type names no registered backend. The operation that met it still fails as usual (with its
// error, or a null object from the factory); the event comes first. A hook interface of the
// application's one shape (ApplicationRoot.h), installed with Storage::setHooks(); none() is the
// stand-in for a process where nothing is installed: nothing follows.
//
// Thread safety: raised on the thread of the failing operation, usually a worker of the sync,
// the backup or the browser; implementations must be callable from any thread. One that ends the
// process need not return.
#pragma once

#include <memory>

namespace kc {

enum class StorageSessionEnd {
  EngineStopped,
  UnknownStorageType,
};

class StorageSessionHooks {
 public:
  virtual ~StorageSessionHooks() = default;
  virtual void storageSessionEnded(StorageSessionEnd reason) = 0;

  static std::shared_ptr<StorageSessionHooks> none();
};

}  // namespace kc
