// A cleanup run started and held at its start, inside its busy check, where it counts as running
// but has done nothing yet; release() lets it go on and waits for it to end.
//
// Thread safety: make, release and destroy it on the test's thread.
#pragma once

#include <latch>
#include <memory>

#include "CleanupManager.h"
#include "Dispatch.h"

namespace kc::testing {

class HeldCleanupRun {
 public:
  explicit HeldCleanupRun(CleanupManager& manager) {
    manager.setHooks(hold_);
    manager.cleanup();
    hold_->checking.wait();
  }
  ~HeldCleanupRun() { release(); }
  HeldCleanupRun(const HeldCleanupRun&) = delete;
  HeldCleanupRun& operator=(const HeldCleanupRun&) = delete;

  void release() {
    if (released_) return;
    released_ = true;
    hold_->release.count_down();
    Dispatch::waitForGlobalQueue();
  }

 private:
  // Holds the run at its first question, which no other service running then answers.
  struct Hold : CleanupHooks {
    bool isSyncRunning() override {
      checking.count_down();
      release.wait();
      return false;
    }
    bool isBackupRunning() override { return false; }
    bool isBrowserUploadRunning() override { return false; }
    std::latch checking{1};
    std::latch release{1};
  };
  std::shared_ptr<Hold> hold_ = std::make_shared<Hold>();
  bool released_ = false;
};

}  // namespace kc::testing
