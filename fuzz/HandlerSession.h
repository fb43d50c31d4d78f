// The set-up of one run of the data-socket handler's fuzz target, read from the input's first
// byte: the kind of connection (bits 0-1, as in BlockSession.h) and the file's calls queued in
// the handler (bits 2-3). The rest of the input is what the far end sends.
#pragma once

#include <cstdint>

#include "BlockSession.h"

namespace fuzz::handler {

// A read of 70,000 bytes from offset 100 (two blocks), a read of the file's last 1,000 bytes
// (asking for 4,000), a write of 1,000 bytes at the third block, or the first read and the write.
enum class Calls { kReadAcrossBlocks, kReadFileEnd, kWrite, kReadAndWrite };

constexpr block::Link LinkOf(uint8_t byte) { return static_cast<block::Link>(byte & 3); }
constexpr Calls CallsOf(uint8_t byte) { return static_cast<Calls>((byte >> 2) & 3); }

constexpr uint8_t SetupByte(block::Link link, Calls calls) {
  return static_cast<uint8_t>(static_cast<int>(link) | static_cast<int>(calls) << 2);
}

}  // namespace fuzz::handler
