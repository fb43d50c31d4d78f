/*
 * Runs a handler on its own thread: svc alternates a wait for the next deadline with a call, and
 * stop ends the loop through a flag and a wake-up.
 */
#include "CSyncTimer.h"

int CSyncTimer::start(unsigned int id, unsigned int period, CSyncTimerHandler* handler) {
  // Set before the thread exists, so svc can read them without a lock.
  m_id = id;
  m_period = period;
  m_handler = handler;
  return ThreadBase::start();
}

void CSyncTimer::stop() {
  {
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_stop = true;
  }
  m_wake.notify_all();
}

void CSyncTimer::svc() {
  while (!m_stop) {
    if (!WaitForDeadline(m_clock() + std::chrono::milliseconds(m_period))) return;
    if (m_handler) m_handler->OnTimer(m_id);
  }
}

// Looks at the deadline once per check interval; false when stopped first.
bool CSyncTimer::WaitForDeadline(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(m_wakeMutex);
  for (;;) {
    if (m_stop) return false;
    if (m_clock() >= deadline) return true;
    m_wake.wait_for(lock, m_checkInterval, [this] { return m_stop.load(); });
  }
}
