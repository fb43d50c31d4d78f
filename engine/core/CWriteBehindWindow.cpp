/*
 * Counts unconfirmed writes and queues, oldest first, the callers whose writes exceed the limit.
 */
#include "CWriteBehindWindow.h"

bool CWriteBehindWindow::Accept(unsigned int callId) {
  ++m_unconfirmed;
  if (m_unconfirmed <= kMaxWrites) return true;
  m_waitingForRoom.push_back(callId);
  return false;
}

unsigned int CWriteBehindWindow::Confirmed() {
  if (m_unconfirmed > 0) --m_unconfirmed;
  // Waiting writes are counted too: with 10 unconfirmed and 2 waiting, a confirmation leaves 9,
  // below 8 + 2, so the oldest caller is answered.
  if (m_waitingForRoom.empty() || m_unconfirmed >= kMaxWrites + m_waitingForRoom.size()) return 0;
  const unsigned int callId = m_waitingForRoom.front();
  m_waitingForRoom.pop_front();
  return callId;
}

std::vector<unsigned int> CWriteBehindWindow::Failed(int error) {
  if (m_unconfirmed > 0) --m_unconfirmed;
  if (m_error == 0) m_error = error;
  std::vector<unsigned int> calls(m_waitingForRoom.begin(), m_waitingForRoom.end());
  m_waitingForRoom.clear();
  if (!calls.empty()) m_reported = true;
  return calls;
}
