#include "CSyncTimer.h"

#include "CUtility.h"

int CSyncTimer::start(unsigned int id, unsigned int period, CSyncTimerHandler* handler) {
  m_id = id;
  m_period = period;
  m_handler = handler;
  return ThreadBase::start();
}

void CSyncTimer::stop() { m_stop = true; }

void CSyncTimer::svc() {
  while (!m_stop) {
    if (!WaitForDeadline(m_clock() + std::chrono::milliseconds(m_period))) return;
    if (m_handler) m_handler->OnTimer(m_id);
  }
}

// Looks at the deadline once per check interval; false when stopped first.
bool CSyncTimer::WaitForDeadline(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (m_stop) return false;
    if (m_clock() >= deadline) return true;
    CUtility::Sleep(int(m_checkInterval.count()));
  }
}
