// A cleanup run started and held at its start, inside its busy check, where it counts as running
// but has done nothing yet; release() lets it go on and waits for it to end.
//
// Thread safety: make, release and destroy it on the test's thread.
#pragma once

#include <latch>

#include "CleanupManager.h"
#include "Dispatch.h"

namespace kc::testing {

class HeldCleanupRun {
 public:
  explicit HeldCleanupRun(CleanupManager& manager) {
    manager.setBusyChecks({[this] {
                             checking_.count_down();
                             release_.wait();
                             return false;
                           },
                           {},
                           {}});
    manager.cleanup();
    checking_.wait();
  }
  ~HeldCleanupRun() { release(); }
  HeldCleanupRun(const HeldCleanupRun&) = delete;
  HeldCleanupRun& operator=(const HeldCleanupRun&) = delete;

  void release() {
    if (released_) return;
    released_ = true;
    release_.count_down();
    Dispatch::waitForGlobalQueue();
  }

 private:
  std::latch checking_{1};
  std::latch release_{1};
  bool released_ = false;
};

}  // namespace kc::testing
