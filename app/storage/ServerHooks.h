// What Server asks of the parts that sit above it or outside it: stopping the folder sync and
// the storage transfers when a login fails, and opening a page in the user's browser. A hook
// interface of the application's one shape (ApplicationRoot.h); none() is the stand-in for a
// process where nothing is installed: nothing runs, so nothing is stopped, and no browser opens.
//
// Thread safety: called from the thread of the failing login or of the redirect; implementations
// must be callable from any thread.
#pragma once

#include <QUrl>
#include <memory>

namespace kc {

class ServerHooks {
 public:
  virtual ~ServerHooks() = default;
  // Stops a running folder sync without waiting for it.
  virtual void cancelFolderSync() = 0;
  // Cancels the running operation of every live storage object.
  virtual void cancelStorageOperations() = 0;
  // Opens the address in the user's browser; false when that was refused.
  virtual bool openURL(const QUrl& url) = 0;

  static std::shared_ptr<ServerHooks> none();
};

}  // namespace kc
