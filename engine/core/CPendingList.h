// Requests of the per-file data managers awaiting a server's reply, filed under the key written
// into each request's header. Keys come from a counter that starts at a random value, advances
// by one under its own mutex and skips 0. Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "TMap.h"

class CFileDataManager;

struct CALLBACK_DATA {
  std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
  int timeoutSeconds = 5;
  unsigned int callId = 0;                // the client API request to answer
  std::weak_ptr<CFileDataManager> owner;  // expires when the file manager drops the file
  int error = 0;
  unsigned long long userFileNo = 0;
  uint16_t requestCode = 0;  // the request sent under this key; only its own reply code answers it
};

class CPendingList : public TMap<unsigned int, CALLBACK_DATA> {
 public:
  CPendingList();

  unsigned int GetKey();

 private:
  std::mutex m_keyMutex;
  unsigned int m_key;
};
