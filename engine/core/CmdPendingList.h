// The command server's requests awaiting their answer, keyed by a pending key that the metadata
// client and the file manager quote back with their result.
//
// Threads: keys and records are taken from any thread; the map and the key generator each have
// their own mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "TMap.h"

class CCmdConnection;

// One request received on the command channel (or one session refresh).
struct _stCmdSockCBData {
  static constexpr uint32_t kDataSize = 65536;

  uint32_t key = 0;
  uint16_t code = 0;  // the request code, or 0xF1 for a refresh
  // The connection to answer on; null when there is none (a refresh without a client).
  std::shared_ptr<CCmdConnection> socket;
  uint32_t block_size = 0;
  int64_t pos = 0;
  uint64_t usr_fileno = 0;
  uint32_t callbackid = 0;  // the request's, put into its reply
  std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
  uint8_t data[kDataSize] = {};  // read and write calls: the block
};

class CmdPendingList {
 public:
  // The first key is a random number plus 1, each next the previous plus 1; 0 is never given.
  uint32_t GetKey();

  TMap<uint32_t, _stCmdSockCBData>& Map() { return m_map; }

 private:
  std::mutex m_keyMutex;
  bool m_seeded = false;
  uint32_t m_lastKey = 0;
  TMap<uint32_t, _stCmdSockCBData> m_map;
};
