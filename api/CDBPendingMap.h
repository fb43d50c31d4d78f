// The calls waiting for their replies, by sequence number. Numbers count up from a random start
// and skip 0, which the engine's stop notice carries. Every operation takes the map's mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>

#include "CMD.h"

namespace ventrix_api {

class CDBPendingMap {
 public:
  CDBPendingMap();
  // Starts counting after lastNumber; for tests.
  explicit CDBPendingMap(uint32_t lastNumber);
  ~CDBPendingMap();
  CDBPendingMap(const CDBPendingMap&) = delete;
  CDBPendingMap& operator=(const CDBPendingMap&) = delete;

  // Records the call under the next number and returns that number.
  uint32_t Push(CMD* command);
  // Removes and returns the call of the number; null when there is none.
  CMD* Pop(uint32_t number);
  // Forgets every call (their owners keep them) and draws a new start; returns how many there were.
  std::size_t Reset();

 private:
  std::mutex m_mutex;
  std::map<uint32_t, CMD*> m_pending;
  std::mt19937 m_random;
  uint32_t m_lastNumber;
};

}  // namespace ventrix_api
