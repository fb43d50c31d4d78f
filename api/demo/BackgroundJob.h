// One job at a time on a thread of its own: Start() hands a job over, Wait() returns once it has
// run. Start() and Wait() are called from one thread; the destructor runs a job still handed over
// before it stops.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kc_demo {

class BackgroundJob {
 public:
  BackgroundJob() : m_thread([this] { Run(); }) {}
  ~BackgroundJob() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  void Start(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_job = std::move(job);
    }
    m_changed.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_job; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [this] { return m_stop || m_job; });
      if (!m_job) return;
      lock.unlock();
      m_job();
      lock.lock();
      m_job = nullptr;
      m_changed.notify_all();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::function<void()> m_job;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace kc_demo
