/*
 * Hands out request keys from a mutex-guarded counter that wraps from 4294967295 to 1.
 */
#include "CPendingList.h"

#include "CUtility.h"

CPendingList::CPendingList() : m_key(static_cast<unsigned int>(CUtility::GetCallbackID())) {}

unsigned int CPendingList::GetKey() {
  std::lock_guard lock(m_keyMutex);
  if (++m_key == 0) ++m_key;
  return m_key;
}
