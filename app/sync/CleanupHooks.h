// What the cleanup of unfinished uploads asks of the services that must not run under it, which
// it may not include: the folder sync, the settings backup and the browser's uploads. A hook
// interface of the application's one shape (ApplicationRoot.h); none() is the stand-in before
// anything is installed: none of them runs.
//
// Thread safety: called from the cleanup's run thread; implementations must be callable from any
// thread.
#pragma once

#include <memory>

namespace kc {

class CleanupHooks {
 public:
  virtual ~CleanupHooks() = default;
  virtual bool isSyncRunning() = 0;
  virtual bool isBackupRunning() = 0;
  virtual bool isBrowserUploadRunning() = 0;

  static std::shared_ptr<CleanupHooks> none();
};

}  // namespace kc
