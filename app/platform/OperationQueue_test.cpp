#include "OperationQueue.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace kc {
namespace {

TEST(OperationQueueTest, RunsInOrderOneAtATimeAndDropsWhatWaitsOnCancel) {
  OperationQueue queue("test");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> firstStarted;
  std::vector<int> ran;  // written only by the queue's thread
  queue.addOperation([&] {
    firstStarted.set_value();
    released.wait();
    ran.push_back(1);
  });
  queue.addOperation([&] { ran.push_back(2); });
  queue.addOperation([&] { ran.push_back(3); });
  firstStarted.get_future().wait();
  queue.cancelAllOperations();  // the first one runs on, the two waiting never start
  queue.addOperation([&] { ran.push_back(4); });
  release.set_value();
  queue.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran, (std::vector<int>{1, 4}));
}

}  // namespace
}  // namespace kc
