#include "OperationQueue.h"

namespace kc {

void OperationQueue::addOperation(std::function<void()> operation) {
  quint64 number;
  {
    std::lock_guard lock(mutex_);
    number = added_++;
  }
  queue_.async([this, number, operation = std::move(operation)] {
    {
      std::lock_guard lock(mutex_);
      if (number < firstLive_) return;
    }
    operation();
  });
}

void OperationQueue::cancelAllOperations() {
  std::lock_guard lock(mutex_);
  firstLive_ = added_;
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  queue_.sync([] {});
}

}  // namespace kc
