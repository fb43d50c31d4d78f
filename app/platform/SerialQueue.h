// A serial queue: tasks run one at a time, in the order they were given, on a thread of the
// queue's own. Thread-safe. Destroying the queue runs the tasks still queued, then stops.
#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kc {

class SerialQueue {
 public:
  explicit SerialQueue(QString label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const QString& label() const { return label_; }

  void async(std::function<void()> task);
  // Runs the task on the queue and returns when it has finished. Called from a task of this
  // queue it runs the task at once instead of waiting for itself forever.
  void sync(const std::function<void()>& task);
  // True on the queue's own thread.
  bool isCurrent() const;

 private:
  void run();

  const QString label_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kc
