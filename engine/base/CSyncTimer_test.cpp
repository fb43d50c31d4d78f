/*
 * Tests the timer mostly on a clock moved by hand, so that a period of a minute takes no real
 * time. ManualClock counts the timer thread's reads, and the fixture's start and advance wait on
 * that count until the thread has acted on the new time; only then is the Recorder looked at. Two
 * further tests use the real clock, for a stop during a call and for the spacing of calls, and the
 * last covers ThreadBase itself.
 */
#include "CSyncTimer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// A steady clock the test moves by hand. It counts its reads so the test can wait until the timer
// thread has looked at a new time: the read after the one that fired comes only once OnTimer has
// returned.
class ManualClock {
 public:
  TimePoint read() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_reads;
    m_changed.notify_all();
    return m_now;
  }
  void advance(milliseconds by) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_now += by;
  }
  void awaitReads(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const long target = m_reads + count;
    m_changed.wait(lock, [&] { return m_reads >= target; });
  }
  // Does not count as a read, so the Recorder can stamp a call without upsetting awaitReads.
  TimePoint now() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  TimePoint m_now{};
  long m_reads = 0;
};

class Recorder : public CSyncTimerHandler {
 public:
  explicit Recorder(ManualClock* clock = nullptr) : m_clock(clock) {}
  void OnTimer(unsigned int id) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ids.push_back(id);
    times.push_back(m_clock ? m_clock->now() : std::chrono::steady_clock::now());
  }
  size_t calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return ids.size();
  }
  std::vector<unsigned int> ids;
  std::vector<TimePoint> times;

 private:
  ManualClock* m_clock;
  std::mutex m_mutex;
};

class CSyncTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    timer.SetCheckInterval(milliseconds(1));
    timer.SetClock([this] { return clock.read(); });
  }
  // Ends the thread before the clock and the recorder it uses go away; tests that have already
  // stopped the timer pass through here again.
  void TearDown() override {
    timer.stop();
    timer.join();
  }
  // Starts the timer and waits until it has taken its first deadline from the clock.
  void start(unsigned int id, unsigned int period) {
    ASSERT_EQ(timer.start(id, period, &recorder), 0);
    clock.awaitReads(1);
  }
  // Moves the clock and waits until the timer has acted on the new time.
  void advance(milliseconds by) {
    clock.advance(by);
    // Two reads, as the first may be the one that fires; the second then takes the next deadline,
    // so a later advance counts from this time.
    clock.awaitReads(2);
  }

  ManualClock clock;
  Recorder recorder{&clock};
  CSyncTimer timer;
};

TEST_F(CSyncTimerTest, FiresOncePerPeriodMeasuredFromTheEndOfTheLastCall) {
  // The deadline is 60000: nothing at 59999, a call at 60000. The next one is 120000, so nothing
  // at 119999 and a call at 120000.
  start(4000, 60000);
  advance(milliseconds(59999));
  EXPECT_EQ(recorder.calls(), 0u);
  advance(milliseconds(1));
  EXPECT_EQ(recorder.calls(), 1u);
  advance(milliseconds(59999));
  EXPECT_EQ(recorder.calls(), 1u);
  advance(milliseconds(1));
  ASSERT_EQ(recorder.calls(), 2u);
  EXPECT_EQ(recorder.ids, (std::vector<unsigned int>{4000, 4000}));
  EXPECT_EQ(recorder.times[1] - recorder.times[0], milliseconds(60000));
}

TEST_F(CSyncTimerTest, StopDuringTheWaitEndsTheThreadWithoutAnotherCall) {
  start(1000, 500);
  advance(milliseconds(500));
  ASSERT_EQ(recorder.calls(), 1u);
  // One call came at 500 and the next is due at 1000; the stop comes at 600, and the later move to
  // 10600 finds no thread.
  advance(milliseconds(100));
  timer.stop();
  timer.join();
  clock.advance(milliseconds(10000));
  EXPECT_EQ(recorder.calls(), 1u);
}

TEST_F(CSyncTimerTest, StopBeforeStartRunsNoCall) {
  timer.stop();
  // Calls the timer directly, since the fixture's start would wait for a clock read that a stopped
  // timer does not make.
  ASSERT_EQ(timer.start(3000, 0, &recorder), 0);  // period 0 would fire at once
  timer.join();
  EXPECT_EQ(recorder.calls(), 0u);
}

TEST(CSyncTimer, StopDuringACallLetsItFinishThenEndsTheThread) {
  struct Blocking : CSyncTimerHandler {
    void OnTimer(unsigned int) override {
      std::unique_lock<std::mutex> lock(mutex);
      ++calls;
      entered.notify_all();
      released.wait(lock, [this] { return release; });
      finished = true;
    }
    std::mutex mutex;
    std::condition_variable entered, released;
    int calls = 0;
    bool release = false, finished = false;
  } handler;

  CSyncTimer timer;
  timer.SetCheckInterval(milliseconds(1));
  ASSERT_EQ(timer.start(7, 0, &handler), 0);
  {
    std::unique_lock<std::mutex> lock(handler.mutex);
    handler.entered.wait(lock, [&] { return handler.calls == 1; });
  }
  // The stop comes before the release: with period 0 a released handler could otherwise be called
  // again first.
  timer.stop();
  {
    std::lock_guard<std::mutex> lock(handler.mutex);
    handler.release = true;
  }
  handler.released.notify_all();
  timer.join();
  EXPECT_EQ(handler.calls, 1);
  EXPECT_TRUE(handler.finished);
}

TEST(CSyncTimer, OnTheRealSteadyClockCallsAreAtLeastOnePeriodApart) {
  Recorder recorder;
  CSyncTimer timer;
  timer.SetCheckInterval(milliseconds(5));
  const TimePoint started = std::chrono::steady_clock::now();
  ASSERT_EQ(timer.start(1, 50, &recorder), 0);
  while (recorder.calls() < 3) std::this_thread::sleep_for(milliseconds(5));
  timer.stop();
  timer.join();
  // Only lower bounds are checked, since a busy machine may delay a call but must not bring it
  // forward.
  EXPECT_GE(recorder.times[0] - started, milliseconds(50));
  for (size_t i = 1; i < recorder.times.size(); ++i)
    EXPECT_GE(recorder.times[i] - recorder.times[i - 1], milliseconds(50));
}

TEST(ThreadBase, RunsSvcOnItsOwnThreadOnce) {
  struct Worker : ThreadBase {
    void svc() override { ran = boost::this_thread::get_id(); }
    void stop() override {}
    boost::thread::id ran;
  } worker;
  EXPECT_EQ(worker.thread(), nullptr);
  ASSERT_EQ(worker.start(), 0);
  // A second start is refused. The id is read only after join, when the worker no longer writes
  // it.
  EXPECT_EQ(worker.start(), -1);
  worker.join();
  EXPECT_NE(worker.ran, boost::thread::id());
  EXPECT_NE(worker.ran, boost::this_thread::get_id());
}

}  // namespace
