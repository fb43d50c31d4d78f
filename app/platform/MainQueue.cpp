/*
 * Provides two main queues: one forwards tasks to Qt's event loop, the other stores them under a
 * mutex until its owner thread drains them. In the manual queue, post() wakes waitForTask(), and
 * drainUntil() alternates draining with short waits.
 */
#include "MainQueue.h"

#include <QCoreApplication>
#include <QThread>

#include "AppLog.h"

namespace kc {

void QtMainQueue::post(std::function<void()> task) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) {
    KC_LOG("", "Failed:MainQueue::post[no application object; task dropped]");
    return;
  }
  // Queued even when called on the main thread, so a task does not run inside post().
  QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
}

bool QtMainQueue::isMainThread() const {
  QCoreApplication* application = QCoreApplication::instance();
  return application && QThread::currentThread() == application->thread();
}

ManualMainQueue::ManualMainQueue() : owner_(std::this_thread::get_id()) {}

void ManualMainQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
}

bool ManualMainQueue::isMainThread() const { return std::this_thread::get_id() == owner_; }

int ManualMainQueue::drain() {
  int ran = 0;
  for (;;) {
    // The task is taken out under the lock but run after its release, so it can post further tasks
    // without deadlock; the loop then picks those up too.
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return ran;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++ran;
  }
}

bool ManualMainQueue::waitForTask(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
}

bool ManualMainQueue::drainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    drain();
    if (done()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) return false;
    // Waits at most 10 ms at a time because the condition may come true on another thread without
    // any task being posted. With 25 ms left, it is checked again after about 10, 20 and 25 ms.
    waitForTask(std::min(left, std::chrono::milliseconds(10)));
  }
}

qsizetype ManualMainQueue::pending() const {
  std::lock_guard lock(mutex_);
  return static_cast<qsizetype>(tasks_.size());
}

}  // namespace kc
