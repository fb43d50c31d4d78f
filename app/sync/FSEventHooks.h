// How the folder watcher reaches the folder sync, which it may not include: whether a run is in
// progress, and starting one. A hook interface of the application's one shape (ApplicationRoot.h);
// none() is the stand-in before anything is installed: no sync runs, and there is none to start.
//
// Thread safety: called from the watcher loop's thread; implementations must be callable from
// any thread.
#pragma once

#include <memory>

namespace kc {

class FSEventHooks {
 public:
  virtual ~FSEventHooks() = default;
  virtual bool isSyncRunning() = 0;
  // Asks the sync to start a run; returns at once.
  virtual void startSync() = 0;

  static std::shared_ptr<FSEventHooks> none();
};

}  // namespace kc
