// The requests that wait for the file-open server in every run of the file-open fuzz target.
// The reply whose wire key is n (from 1) answers the n-th of them.
#pragma once

#include <cstdint>

namespace fuzz::fileopen {

enum class Waiting {
  kOpen,            // an open of a file that is being opened
  kClose,           // a close of a file whose transfers have stopped
  kOpenOfClosed,    // an open of a file the file manager is closing
  kCloseOfRunning,  // a close of a file whose transfers still run
  kOpenOfDropped,   // an open of a file the file manager has dropped
};

constexpr Waiting kWaiting[] = {Waiting::kOpen, Waiting::kClose, Waiting::kOpenOfClosed,
                                Waiting::kCloseOfRunning, Waiting::kOpenOfDropped};
constexpr uint32_t kWaitingCount = sizeof kWaiting / sizeof kWaiting[0];

constexpr uint32_t WireKeyOf(Waiting waiting) {
  for (uint32_t i = 0; i < kWaitingCount; ++i)
    if (kWaiting[i] == waiting) return i + 1;
  return 0;
}

}  // namespace fuzz::fileopen
