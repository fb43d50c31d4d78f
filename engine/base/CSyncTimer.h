// A thread that calls a handler's OnTimer(id) every period milliseconds, measured on the steady
// clock from the end of the previous call. The deadline is looked at once a second, so a period
// of 1000 ms or less fires about once a second. stop() wakes the thread at once, so it ends
// without waiting for the next look (a call in progress finishes first); the owner then joins
// thread().
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "ThreadBase.h"

class CSyncTimerHandler {
 public:
  virtual void OnTimer(unsigned int id) = 0;

 protected:
  ~CSyncTimerHandler() = default;  // owners delete their objects through their own class
};

class CSyncTimer : public ThreadBase {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kDefaultCheckInterval{1000};

  CSyncTimer() = default;

  using ThreadBase::start;
  // 0, or -1 when the thread cannot be created. A stopped timer is not restarted.
  int start(unsigned int id, unsigned int period, CSyncTimerHandler* handler);
  void svc() override;
  void stop() override;

  // For tests: a shorter look at the deadline and a clock they drive. Set before start().
  void SetCheckInterval(std::chrono::milliseconds interval) { m_checkInterval = interval; }
  void SetClock(Clock clock) { m_clock = std::move(clock); }

 private:
  bool WaitForDeadline(std::chrono::steady_clock::time_point deadline);

  CSyncTimerHandler* m_handler = nullptr;
  unsigned int m_id = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_wakeMutex;  // pairs with m_wake, so that a stop cannot slip between look and wait
  std::condition_variable m_wake;
  unsigned int m_period = 0;
  std::chrono::milliseconds m_checkInterval = kDefaultCheckInterval;
  Clock m_clock = [] { return std::chrono::steady_clock::now(); };
};
