// Qt's main queue for tests that run a real QEventLoop (ModalRun's): it counts the tasks posted
// and not yet run, so that a test can settle by delivering Qt's posted events until none is left.
//
// Thread safety: post() and pending() from any thread, as QtMainQueue.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "MainQueue.h"

namespace kc::testing {

class CountingQtMainQueue : public QtMainQueue {
 public:
  void post(std::function<void()> task) override {
    ++*pending_;
    QtMainQueue::post([pending = pending_, task = std::move(task)] {
      --*pending;
      task();
    });
  }
  int pending() const { return pending_->load(); }

 private:
  const std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace kc::testing
