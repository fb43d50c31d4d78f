// The metadata protocol (UDM) from the server's side: the 16-byte header, the signed request
// fields and the two entry records in their stored and their packed (wire) forms. Written
// from the protocol's byte tables, independently of the engine's own records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "AccountModel.h"
#include "WireBytes.h"

namespace fakecloud::udm {

constexpr std::size_t kHeaderSize = 16;
constexpr uint16_t kVersion = 257;
constexpr uint16_t kOldVersion = 16;  // also accepted on the recover-path request
constexpr std::size_t kMaxBody = 0xFFFF;

enum Code : uint16_t {
  kSelect = 0x11,
  kInsert = 0x12,
  kDelete = 0x13,
  kUpdate = 0x14,
  kNegotiate = 0x31,
  kUsedCapacity = 0x41,
  kStatistics = 0x63,
  kRefresh = 0xF1,
  kTicketUpdate = 0xF2,
  kModifyTime = 0xF3,
  kDestroy = 0xF6,
  kBinSelect = 0xF7,
  kBinDelete = 0xF8,
  kBinEmpty = 0xF9,
  kBinRecover = 0xFA,
  kMakePath = 0xFB,
  kDeleteToBin = 0xFC,
};

constexpr std::size_t kWideUnits = 260;

struct Header {
  uint16_t version = 0;
  uint16_t code = 0;
  uint32_t key = 0;
  uint32_t length = 0;
  uint32_t check = 0;

  uint32_t ExpectedCheck() const {
    return uint32_t{version} ^ uint32_t { code } ^ key ^ length;
  }
};

Header ReadHeader(const uint8_t* data);
void WriteHeader(WireWriter& out, const Header& header);  // check as given
// A reply frame: header (version 257, code + 0x1000, the key, body length, check) and ret.
WireWriter StartReply(uint16_t requestCode, uint32_t key, int32_t ret);
// Sets the header's length from the frame size and recomputes the check.
void FinishReply(WireWriter& reply);

// The auth block of a signed request: the snack text at +16 and the signature at +176.
std::string SnackOf(const WireReader& request);
std::string AuthOf(const WireReader& request);

void PutStoredEntry(WireWriter& out, std::size_t offset, const Entry& entry);
void PutStoredBinEntry(WireWriter& out, std::size_t offset, const BinEntry& entry);
// The packed listing forms: the fixed fields, the text lengths in bytes, then the code units.
void AppendPackedEntry(WireWriter& out, const Entry& entry);
void AppendPackedBinEntry(WireWriter& out, const BinEntry& entry);

struct Statistics {
  uint64_t netRead = 0;
  uint64_t peerRead = 0;
  uint64_t cacheRead = 0;
  uint64_t cdsRead = 0;
  uint32_t realHits = 0;
  uint32_t localHits = 0;
};
Statistics ReadStatistics(const WireReader& request);

}  // namespace fakecloud::udm
