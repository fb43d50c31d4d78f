/*
 * Keeps each waiting call under its number and hands it out once, so a reply and a caller giving
 * up cannot both take it.
 */
#include "CDBPendingMap.h"

#include <chrono>

namespace ventrix_api {

namespace {
uint32_t ClockSeed() {
  return static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}
}  // namespace

CDBPendingMap::CDBPendingMap() : m_random(ClockSeed()), m_lastNumber(static_cast<uint32_t>(m_random())) {}

CDBPendingMap::CDBPendingMap(uint32_t lastNumber) : m_random(lastNumber), m_lastNumber(lastNumber) {}

CDBPendingMap::~CDBPendingMap() { Reset(); }

uint32_t CDBPendingMap::Push(CMD* command) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // 0xFFFFFFFF wraps to 0, which is replaced by 1.
  if (++m_lastNumber == 0) m_lastNumber = 1;
  m_pending[m_lastNumber] = command;
  return m_lastNumber;
}

CMD* CDBPendingMap::Pop(uint32_t number) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_pending.find(number);
  if (found == m_pending.end()) return nullptr;
  CMD* command = found->second;
  m_pending.erase(found);
  return command;
}

std::size_t CDBPendingMap::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::size_t dropped = m_pending.size();
  m_pending.clear();
  // The next start follows from the last number alone; a drawn 0 does no harm, since Push
  // increments before use.
  m_random.seed(m_lastNumber);
  m_lastNumber = static_cast<uint32_t>(m_random());
  return dropped;
}

}  // namespace ventrix_api
