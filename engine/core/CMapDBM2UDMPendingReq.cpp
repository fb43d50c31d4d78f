/*
 * Keeps each request record under a fresh key until Pop, TakeAll or Reset removes it; ownership of
 * the record passes in with Push and back out with Pop or TakeAll.
 */
#include "CMapDBM2UDMPendingReq.h"

#include <ctime>

CMapDBM2UDMPendingReq::CMapDBM2UDMPendingReq()
    : m_random(static_cast<uint32_t>(std::time(nullptr))), m_counter(static_cast<uint32_t>(m_random())) {}

uint32_t CMapDBM2UDMPendingReq::Push(std::unique_ptr<DBM_CALLBACK_DATA> record) {
  std::lock_guard lock(m_mutex);
  // The unsigned counter wraps from 4294967295 to 0, and the second increment then makes the key
  // 1.
  if (++m_counter == 0) ++m_counter;
  m_records[m_counter] = std::move(record);
  return m_counter;
}

std::unique_ptr<DBM_CALLBACK_DATA> CMapDBM2UDMPendingReq::Pop(uint32_t key) {
  std::lock_guard lock(m_mutex);
  auto it = m_records.find(key);
  if (it == m_records.end()) return nullptr;
  std::unique_ptr<DBM_CALLBACK_DATA> record = std::move(it->second);
  m_records.erase(it);
  return record;
}

std::vector<std::unique_ptr<DBM_CALLBACK_DATA>> CMapDBM2UDMPendingReq::TakeAll() {
  std::lock_guard lock(m_mutex);
  std::vector<std::unique_ptr<DBM_CALLBACK_DATA>> taken;
  for (auto& [key, record] : m_records) taken.push_back(std::move(record));
  m_records.clear();
  return taken;
}

std::size_t CMapDBM2UDMPendingReq::Reset() {
  std::lock_guard lock(m_mutex);
  // Seeding from the last key makes the new counter depend on that key alone.
  m_random.seed(m_counter);
  m_counter = static_cast<uint32_t>(m_random());
  std::size_t dropped = m_records.size();
  m_records.clear();
  return dropped;
}
