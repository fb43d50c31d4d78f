/*
 * Generates pending keys under a mutex, seeding on first use and skipping 0 on wraparound.
 */
#include "CmdPendingList.h"

#include "CUtility.h"

uint32_t CmdPendingList::GetKey() {
  std::lock_guard lock(m_keyMutex);
  if (!m_seeded) {
    m_lastKey = static_cast<uint32_t>(CUtility::GetCallbackID());
    m_seeded = true;
  }
  if (++m_lastKey == 0) ++m_lastKey;
  return m_lastKey;
}
