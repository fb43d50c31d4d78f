// A queue of operations that run one at a time, in the order they were added, on a thread of the
// queue's own (an operation queue whose width is 1). Beyond a serial queue it can drop the
// operations still waiting (a dropped operation never starts; the running one is left to finish,
// and whoever wants it stopped stops it by its own means) and wait until all have finished.
//
// Thread safety: every member may be called from any thread, except that an operation must not
// wait for its own queue. Destroying the queue runs the operations still waiting, then stops.
#pragma once

#include <QString>
#include <functional>
#include <mutex>

#include "SerialQueue.h"

namespace kc {

class OperationQueue {
 public:
  explicit OperationQueue(QString label) : queue_(std::move(label)) {}

  void addOperation(std::function<void()> operation);
  // The operations added so far that have not started yet never will.
  void cancelAllOperations();
  // Returns when every operation added before the call has finished or been dropped.
  void waitUntilAllOperationsAreFinished();

 private:
  std::mutex mutex_;
  quint64 added_ = 0;      // guarded by mutex_; the number the next operation gets
  quint64 firstLive_ = 0;  // guarded by mutex_; operations numbered below it are dropped
  SerialQueue queue_;
};

}  // namespace kc
