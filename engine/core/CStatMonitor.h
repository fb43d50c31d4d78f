// Usage statistics: bytes read from each kind of source and listing look-ups answered by the
// metadata server and by the listing cache, counted in 144 ten-minute slots of the first day
// after the monitor was made (later events count in slot 0). Its thread hands one slot a period
// to the metadata client, walking the slots in turn; a slot whose counts are all zero is skipped.
//
// A process-wide singleton. Counters and GetStatData may be called from any thread (one mutex
// guards the table); the thread runs between start and stop, and its owner joins it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ThreadBase.h"

class CDatabaseManager;

class CStatMonitor : public ThreadBase {
 public:
  static constexpr int kSlots = 144;
  static constexpr std::chrono::milliseconds kSlotLength{600000};

  static CStatMonitor* Instance();
  static void ResetInstance();

  CStatMonitor();

  using ThreadBase::start;
  // Stores the identifier, the period and the metadata client, then starts the thread.
  int start(unsigned int id, unsigned int periodMs, CDatabaseManager* dbm);
  void svc() override;
  // Sets the stop flag and wakes the thread, which ends at once; the caller joins it.
  void stop() override;

  void NetReadDataSize(unsigned int bytes);
  void PeerReadDataSize(unsigned int bytes);
  void CacheReadDataSize(unsigned int bytes);
  void CdsReadDataSize(unsigned int bytes);
  void AddRealDBHit();
  void AddLocalDBHit();

  // Copies one slot's counts out and sets them to zero; a slot outside the table reads as zeros.
  void GetStatData(int slot, uint64_t& net, uint64_t& peer, uint64_t& cache, uint64_t& cds,
                   uint32_t& realHits, uint32_t& localHits);
  // Sends the next slot in turn, unless all its counts are zero.
  void OnTimer();

  // The slot of an event that far after the monitor was made.
  static int SlotOf(std::chrono::milliseconds elapsed);

 private:
  struct Slot {
    uint64_t net = 0;
    uint64_t peer = 0;
    uint64_t cache = 0;
    uint64_t cds = 0;
    uint32_t realHits = 0;
    uint32_t localHits = 0;
  };

  Slot& CurrentSlot();

  unsigned int m_id = 0;
  std::chrono::milliseconds m_period{0};
  std::mutex m_stopMutex;
  std::condition_variable m_stopWake;
  bool m_stop = false;  // guarded by m_stopMutex
  const std::chrono::steady_clock::time_point m_startTime;
  int m_nextSlot = 0;
  std::mutex m_tableMutex;
  std::array<Slot, kSlots> m_table{};
  std::atomic<CDatabaseManager*> m_dbm{nullptr};
};
