// The storage session hooks of a test: records each event raised and does nothing else, so a test
// sees what the storage layer reports and that it leaves the rest to the application.
// Installed with install() and taken away again by Storage::resetBackends(). Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Storage.h"

namespace kc::testing {

class RecordingSessionHooks : public StorageSessionHooks {
 public:
  static std::shared_ptr<RecordingSessionHooks> install() {
    auto hooks = std::make_shared<RecordingSessionHooks>();
    Storage::setHooks(hooks);
    return hooks;
  }

  void storageSessionEnded(StorageSessionEnd reason) override {
    std::lock_guard lock(mutex_);
    raised_.push_back(reason);
  }
  std::vector<StorageSessionEnd> raised() const {
    std::lock_guard lock(mutex_);
    return raised_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<StorageSessionEnd> raised_;  // guarded by mutex_
};

}  // namespace kc::testing
