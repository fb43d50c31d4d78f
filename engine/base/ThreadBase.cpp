/*
 * Runs svc() on a boost thread whose handle, once set, blocks a second start.
 */
#include "ThreadBase.h"

ThreadBase::~ThreadBase() {
  if (m_thread && m_thread->joinable()) m_thread->detach();
}

int ThreadBase::start() {
  if (m_thread) return -1;
  try {
    m_thread = std::make_unique<boost::thread>([this] { svc(); });
  } catch (const std::exception&) {
    m_thread.reset();
    return -1;
  }
  return 0;
}

void ThreadBase::join() {
  // A thread cannot join itself, so a call made from svc() returns without waiting.
  if (m_thread && m_thread->joinable() && m_thread->get_id() != boost::this_thread::get_id())
    m_thread->join();
}
