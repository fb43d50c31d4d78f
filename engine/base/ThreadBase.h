// One worker thread running svc(). Owners stop the object and join its thread (thread()) before
// destroying it: the destructor does not join, a thread still running goes on detached.
#pragma once

#include <boost/thread/thread.hpp>
#include <memory>

class ThreadBase {
 public:
  ThreadBase() = default;
  virtual ~ThreadBase();
  ThreadBase(const ThreadBase&) = delete;
  ThreadBase& operator=(const ThreadBase&) = delete;

  // Starts the thread, once per object. 0, or -1 when the thread cannot be created.
  virtual int start();
  virtual void svc() = 0;
  virtual void stop() = 0;

  // The thread's handle, null before start().
  boost::thread* thread() const { return m_thread.get(); }
  // Joins the thread when it was started and is joinable.
  void join();

 private:
  std::unique_ptr<boost::thread> m_thread;
};
