// The main queue: tasks that must run on the main thread (the Qt main thread in the
// application), one after another in the order they were posted.
//
// QtMainQueue posts to the QCoreApplication's event loop. ManualMainQueue holds the tasks until
// a test drains them on the thread that made the queue, which then counts as the main thread.
#pragma once

#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kc {

class MainQueue {
 public:
  virtual ~MainQueue() = default;
  // Thread-safe.
  virtual void post(std::function<void()> task) = 0;
  virtual bool isMainThread() const = 0;
};

class QtMainQueue : public MainQueue {
 public:
  void post(std::function<void()> task) override;
  bool isMainThread() const override;
};

class ManualMainQueue : public MainQueue {
 public:
  ManualMainQueue();

  void post(std::function<void()> task) override;
  bool isMainThread() const override;

  // Runs the queued tasks, and those they post in turn, until the queue is empty; returns how
  // many ran. Call it on the thread that made the queue.
  int drain();
  // Waits until a task is queued or the time-out passes; true when one is queued.
  bool waitForTask(std::chrono::milliseconds timeout);
  // Drains until `done` holds, waiting for posted tasks in between; false after the time-out.
  bool drainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  qsizetype pending() const;

 private:
  const std::thread::id owner_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace kc
