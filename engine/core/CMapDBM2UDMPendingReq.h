// The metadata client's requests awaiting a reply, filed under the key written into each
// request's header. Thread-safe: one mutex guards the map and the key counter.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

struct DBM_CALLBACK_DATA {
  uint16_t code = 0;           // the request code
  uint32_t callerKey = 0;      // what stood at +4 of the request as the command server built it
  uint32_t callId = 0;         // the client API request to answer; 0: nobody waits
  std::vector<uint8_t> saved;  // a copy of the request for the reply's handler, or empty
};

class CMapDBM2UDMPendingReq {
 public:
  CMapDBM2UDMPendingReq();
  ~CMapDBM2UDMPendingReq() { Reset(); }
  CMapDBM2UDMPendingReq(const CMapDBM2UDMPendingReq&) = delete;
  CMapDBM2UDMPendingReq& operator=(const CMapDBM2UDMPendingReq&) = delete;

  // Files the record under the next key (never 0) and returns the key.
  uint32_t Push(std::unique_ptr<DBM_CALLBACK_DATA> record);
  // The record of the key, removed from the map; null when the key is unknown.
  std::unique_ptr<DBM_CALLBACK_DATA> Pop(uint32_t key);
  // Removes and returns every record, in key order.
  std::vector<std::unique_ptr<DBM_CALLBACK_DATA>> TakeAll();
  // Empties the map, draws a new counter and returns how many records were dropped.
  std::size_t Reset();

 private:
  std::mutex m_mutex;
  std::map<uint32_t, std::unique_ptr<DBM_CALLBACK_DATA>> m_records;
  std::mt19937 m_random;
  uint32_t m_counter;
};
