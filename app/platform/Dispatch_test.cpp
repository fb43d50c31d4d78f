/*
 * Checks how work reaches the main thread, how a serial queue orders its tasks and how a repeating
 * timer fires. The fixture puts a hand-driven queue in place of the main queue, so posted work
 * runs when the test thread drains it and the test can look at the moment before. The Qt test uses
 * a real event loop instead. Threads meet through atomics, a mutex with a condition variable, or
 * the ordering under test itself. Where a count is awaited, the wait has a long limit.
 */
#include "Dispatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "DispatchTimer.h"
#include "QtTestPrinters.h"
#include "SerialQueue.h"

using namespace std::chrono_literals;

namespace kc {
namespace {

// A ceiling, not a delay: the waits end as soon as their condition holds, so only a failing test
// spends it.
constexpr auto kPatience = 30s;

class ManualMainQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { Dispatch::setMainQueue(queue_); }
  // The order matters: work still on the global queue may post to the main queue, so it ends
  // first, then the drain runs what it posted, and only then is the queue replaced.
  void TearDown() override {
    Dispatch::waitForGlobalQueue();
    queue_->drain();
    Dispatch::setMainQueue(nullptr);
  }
  std::shared_ptr<ManualMainQueue> queue_ = std::make_shared<ManualMainQueue>();
};

TEST_F(ManualMainQueueTest, WorkPostedFromTheGlobalQueueRunsOnTheMainThreadInOrder) {
  std::vector<int> order;
  // Starts as true, so the later check for false also proves that the worker wrote it.
  std::atomic<bool> workerSawMain{true};
  std::thread::id ranOn;
  Dispatch::async([&] {
    workerSawMain = Dispatch::isMainThread();
    for (int i = 0; i < 3; ++i) Dispatch::mainAsync([&order, i] { order.push_back(i); });
    Dispatch::mainAsync([&ranOn] { ranOn = std::this_thread::get_id(); });
  });
  // The posted tasks run inside this drain, on the same thread as the condition, so order and
  // ranOn need no lock. A default thread id means the last task has not run yet.
  ASSERT_TRUE(queue_->drainUntil([&] { return order.size() == 3 && ranOn != std::thread::id(); }, kPatience));
  EXPECT_FALSE(workerSawMain);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(Dispatch::isMainThread());
}

TEST_F(ManualMainQueueTest, MainSyncWaitsForTheMainThreadAndRunsInlineThere) {
  std::atomic<int> resultSeenByWorker{0};
  Dispatch::async([&] {
    int value = 0;
    Dispatch::mainSync([&value] { value = 42; });
    resultSeenByWorker = value;
  });
  // The worker stays blocked in mainSync until this drain runs its task. Had mainSync returned
  // early, value could still be 0 and the wait would run out.
  ASSERT_TRUE(queue_->drainUntil([&] { return resultSeenByWorker == 42; }, kPatience));

  bool ranAtOnce = false;
  // Nothing else drains the queue here, so waiting for a posted task would hang; the empty queue
  // below confirms that none was left behind.
  Dispatch::mainSync([&ranAtOnce] { ranAtOnce = true; });
  EXPECT_TRUE(ranAtOnce);
  EXPECT_EQ(queue_->pending(), 0);
}

TEST(QtMainQueueTest, MainQueueRunsOnTheQtMainThread) {
  int argc = 1;
  char name[] = "kc_platform_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication application(argc, argv);
  Dispatch::setMainQueue(nullptr);

  QThread* ranOn = nullptr;
  QEventLoop loop;
  Dispatch::async([&] {
    Dispatch::mainAsync([&] {
      ranOn = QThread::currentThread();
      loop.quit();
    });
  });
  // The lambda calling quit() is delivered by this loop, so it cannot come before exec() has
  // started.
  loop.exec();
  EXPECT_EQ(ranOn, application.thread());
}

TEST(SerialQueueTest, RunsTasksOneAtATimeInOrder) {
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> overlaps{0};
  {
    SerialQueue queue(QStringLiteral("test.serial"));
    EXPECT_EQ(queue.label(), "test.serial");
    for (int i = 0; i < 50; ++i) {
      queue.async([&, i] {
        // fetch_add gives the count before the addition: anything but 0 means another task is
        // between its add and its sub.
        if (running.fetch_add(1) != 0) ++overlaps;
        order.push_back(i);
        // Gives up the processor while running is 1, so that an overlap, if possible, is likelier
        // to show.
        std::this_thread::yield();
        running.fetch_sub(1);
      });
    }
    // sync from inside the queue must not wait for itself.
    bool nestedRan = false;
    queue.sync([&] {
      EXPECT_TRUE(queue.isCurrent());
      queue.sync([&] { nestedRan = true; });
    });
    EXPECT_TRUE(nestedRan);
    EXPECT_FALSE(queue.isCurrent());
  }
  // The queue is destroyed by now and its tasks are finished, so order can be read without a lock.
  EXPECT_EQ(overlaps, 0);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueueTest, DestructionRunsWhatIsStillQueued) {
  std::atomic<int> ran{0};
  {
    SerialQueue queue(QStringLiteral("test.drain"));
    // Keeps the queue busy for 20 ms, so the ten increments are most likely still waiting when the
    // destructor starts.
    queue.async([] { std::this_thread::sleep_for(20ms); });
    for (int i = 0; i < 10; ++i) queue.async([&ran] { ++ran; });
  }
  EXPECT_EQ(ran, 10);
}

TEST(DispatchTimerTest, RepeatsUntilCancelledAndNeverOverlaps) {
  std::mutex mutex;
  std::condition_variable fired;
  int runs = 0;
  std::atomic<int> running{0};
  std::atomic<int> overlaps{0};
  // The captured locals are declared before the timer and so outlive it. The run started at 0 ms
  // lasts until 8 ms, past the tick due at 5 ms, which would expose an overlap.
  DispatchTimer timer(0ms, 5ms, [&] {
    if (running.fetch_add(1) != 0) ++overlaps;
    std::this_thread::sleep_for(8ms);  // longer than the interval
    running.fetch_sub(1);
    std::lock_guard lock(mutex);
    ++runs;
    fired.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(fired.wait_for(lock, kPatience, [&] { return runs >= 3; }));
  }
  timer.cancel();
  EXPECT_TRUE(timer.isCancelled());
  int runsAtCancel = 0;
  {
    std::lock_guard lock(mutex);
    runsAtCancel = runs;
  }
  std::this_thread::sleep_for(50ms);
  // Declared after the timer, so the mutex is released before the timer's destructor waits for a
  // run that may need it.
  std::lock_guard lock(mutex);
  EXPECT_LE(runs, runsAtCancel + 1);  // at most the run already under way
  EXPECT_EQ(overlaps, 0);
}

// A timer whose next run is far away runs at once when asked, each time it is asked.
TEST(DispatchTimerTest, FireNowRunsAtOnceWithoutWaitingForTheInterval) {
  std::mutex mutex;
  std::condition_variable fired;
  int runs = 0;
  DispatchTimer timer(24h, 24h, [&] {
    std::lock_guard lock(mutex);
    ++runs;
    fired.notify_all();
  });
  for (int asked = 1; asked <= 2; ++asked) {
    // The second request is made only after the first run is counted, since calls made before a
    // run starts merge into one.
    timer.fireNow();
    std::unique_lock lock(mutex);
    ASSERT_TRUE(fired.wait_for(lock, kPatience, [&] { return runs >= asked; }));
  }
}

TEST_F(ManualMainQueueTest, MainTimerPostsToTheMainQueueAndSkipsTicksWhileARunIsPending) {
  // Needs no lock: the handler runs in drain(), on this thread.
  int runs = 0;
  std::thread::id ranOn;
  DispatchTimer timer(
      0ms, 1ms,
      [&] {
        ++runs;
        ranOn = std::this_thread::get_id();
      },
      DispatchTimer::Target::Main);
  ASSERT_TRUE(queue_->waitForTask(kPatience));
  std::this_thread::sleep_for(30ms);  // many ticks pass while the first run waits
  EXPECT_EQ(queue_->pending(), 1);
  queue_->drain();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  // Once the drained run has finished, a later tick may post again.
  ASSERT_TRUE(queue_->waitForTask(kPatience));
  timer.cancel();
  queue_->drain();  // a run posted before the cancel does nothing
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace kc
