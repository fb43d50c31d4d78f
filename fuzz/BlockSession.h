// The set-up of one run of the block fuzz target, read from the input's first byte: the kind of
// connection (bits 0-1) and the block request sent on it (bits 2-3). The rest of the input is
// what the far end sends.
#pragma once

#include <cstdint>

namespace fuzz::block {

// The storage server and peers speak the block protocol; a data node speaks the node protocol.
enum class Link { kStorage, kPeer, kAcceptedPeer, kDataNode };
enum class InFlight { kNone, kReadFirstPiece, kReadLastPiece, kWrite };

struct Setup {
  Link link;
  InFlight inFlight;
};

constexpr Setup SetupOf(uint8_t byte) {
  return {static_cast<Link>(byte & 3), static_cast<InFlight>((byte >> 2) & 3)};
}

constexpr uint8_t SetupByte(Link link, InFlight inFlight) {
  return static_cast<uint8_t>(static_cast<int>(link) | static_cast<int>(inFlight) << 2);
}

// The reverse-connection identifier the file expects from a peer.
constexpr uint32_t kExpectedReverseId = 77;
// The file: three whole blocks and 100 bytes, stored under this number.
constexpr unsigned long long kStorageFileNo = 5678;
constexpr unsigned long long kFileSize = 3 * 65536ull + 100;
// The read in flight: 70,000 bytes from offset 100, in two pieces.
constexpr long long kReadOffset = 100;
constexpr unsigned int kReadSize = 70000;
constexpr unsigned int kFirstPieceLength = 65536 - kReadOffset;
constexpr unsigned int kWriteSize = 1000;

}  // namespace fuzz::block
