/*
 * Byte counts and look-up hits are added under m_tableMutex to the slot that the time since
 * construction selects. The thread runs svc, which waits one period on the stop condition and then
 * calls OnTimer, until stop sets the flag. OnTimer empties one slot through GetStatData and passes
 * its counts to the metadata client. Counting goes by the clock and sending by the number of
 * periods, so the two move through the table independently.
 */
#include "CStatMonitor.h"

#include <memory>

#include "CDatabaseManager.h"
#include "CSysLog.h"

namespace {

std::mutex g_instanceMutex;
std::atomic<CStatMonitor*> g_instance{nullptr};

}  // namespace

CStatMonitor* CStatMonitor::Instance() {
  // The usual case takes no lock; the pointer is tested again under the lock because another
  // thread may have created the monitor in between.
  if (CStatMonitor* monitor = g_instance) return monitor;
  std::lock_guard lock(g_instanceMutex);
  if (!g_instance) g_instance = new CStatMonitor();
  return g_instance;
}

void CStatMonitor::ResetInstance() {
  std::lock_guard lock(g_instanceMutex);
  // Pointers obtained from Instance earlier dangle after this, so callers must have stopped using
  // them.
  delete g_instance.exchange(nullptr);
}

CStatMonitor::CStatMonitor() : m_startTime(std::chrono::steady_clock::now()) {}

int CStatMonitor::start(unsigned int id, unsigned int periodMs, CDatabaseManager* dbm) {
  // The fields are set before the thread starts, because svc reads the period at once.
  m_id = id;
  m_period = std::chrono::milliseconds(periodMs);
  m_dbm = dbm;
  return ThreadBase::start();
}

void CStatMonitor::svc() {
  for (;;) {
    {
      std::unique_lock lock(m_stopMutex);
      // A stop ends the wait at once, so that the engine's stop does not wait out a sleep.
      if (m_stopWake.wait_for(lock, m_period, [this] { return m_stop; })) return;
    }
    OnTimer();
  }
}

void CStatMonitor::stop() {
  {
    // Setting the flag under the mutex keeps it from falling between the thread's test and its
    // sleep, where the wake-up would be lost for a whole period. Nothing clears the flag again.
    std::lock_guard lock(m_stopMutex);
    m_stop = true;
  }
  m_stopWake.notify_all();
}

int CStatMonitor::SlotOf(std::chrono::milliseconds elapsed) {
  // 1,500,000 ms gives slot 2 and 86,399,999 ms gives slot 143; 86,400,000 ms would give 144, past
  // the table, and so goes to slot 0.
  if (elapsed < std::chrono::hours(24) && elapsed.count() >= 0)
    return static_cast<int>(elapsed / kSlotLength);
  return 0;
}

CStatMonitor::Slot& CStatMonitor::CurrentSlot() {
  // Callers hold m_tableMutex, also while they use the returned reference.
  auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_startTime);
  return m_table[SlotOf(elapsed)];
}

void CStatMonitor::NetReadDataSize(unsigned int bytes) {
  std::lock_guard lock(m_tableMutex);
  CurrentSlot().net += bytes;
}

void CStatMonitor::PeerReadDataSize(unsigned int bytes) {
  std::lock_guard lock(m_tableMutex);
  CurrentSlot().peer += bytes;
}

void CStatMonitor::CacheReadDataSize(unsigned int bytes) {
  std::lock_guard lock(m_tableMutex);
  CurrentSlot().cache += bytes;
}

void CStatMonitor::CdsReadDataSize(unsigned int bytes) {
  std::lock_guard lock(m_tableMutex);
  CurrentSlot().cds += bytes;
}

void CStatMonitor::AddRealDBHit() {
  std::lock_guard lock(m_tableMutex);
  ++CurrentSlot().realHits;
}

void CStatMonitor::AddLocalDBHit() {
  std::lock_guard lock(m_tableMutex);
  ++CurrentSlot().localHits;
}

void CStatMonitor::GetStatData(int slot, uint64_t& net, uint64_t& peer, uint64_t& cache, uint64_t& cds,
                               uint32_t& realHits, uint32_t& localHits) {
  std::lock_guard lock(m_tableMutex);
  if (slot < 0 || slot >= kSlots) {
    net = peer = cache = cds = 0;
    realHits = localHits = 0;
    return;
  }
  Slot& counts = m_table[slot];
  net = counts.net;
  peer = counts.peer;
  cache = counts.cache;
  cds = counts.cds;
  realHits = counts.realHits;
  localHits = counts.localHits;
  // Cleared under the same lock as the copy, so no count added in between is lost.
  counts = Slot{};
}

void CStatMonitor::OnTimer() {
  CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "timer thread moniter...");
  int slot = m_nextSlot;
  m_nextSlot = (m_nextSlot + 1) % kSlots;
  uint64_t net, peer, cache, cds;
  uint32_t realHits, localHits;
  GetStatData(slot, net, peer, cache, cds, realHits, localHits);
  if (!net && !peer && !cache && !cds && !realHits && !localHits) return;
  CDatabaseManager* dbm = m_dbm;
  if (!dbm) return;
  dbm->ProcessStatiDataSend(net, peer, cache, cds, realHits, localHits);
  CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG,
                              "Call ProcessStatiDataSend idx[%d] NetReadSize[%llu] PeerReadSize[%llu] "
                              "CacheReadSize[%llu] CDSReadSize[%llu] RDBHit[%u] LDBHit[%u]",
                              slot, static_cast<unsigned long long>(net),
                              static_cast<unsigned long long>(peer), static_cast<unsigned long long>(cache),
                              static_cast<unsigned long long>(cds), realHits, localHits);
}
