/*
 * Turns the packed, variable-length entries of a listing into fixed-size records. Both functions
 * walk the bytes with one offset, check an entry's stated lengths against what is left, clear the
 * record, then copy the fixed part and the texts. The fixed bytes go over unchanged, so the
 * records must start with the wire's layout.
 */
#include "UdmPacket.h"
#include "ByteCoding.h"

#include <cstring>

namespace {

constexpr std::size_t kFixedEntryBytes = 48;
static_assert(kPackedEntryHead == kFixedEntryBytes + 4 && kPackedBinEntryHead == kFixedEntryBytes + 12);
// Leaves room for a zero unit: a 260-unit field takes 518 bytes of text.
constexpr std::size_t kMaxTextBytes = (kWideFieldUnits - 1) * sizeof(char16_t);

}  // namespace

int UnpackFileInfoNew(const uint8_t* data, std::size_t length, int count, UDM_FILEINFO_ITEM_NEW* out) {
  constexpr std::size_t kHead = kPackedEntryHead;
  std::size_t offset = 0;
  for (int i = 0; i < count; ++i) {
    // offset never passes length, so this subtraction cannot wrap; the next check relies on this
    // one for its own subtraction.
    if (length - offset < kHead) return -1;
    const uint8_t* entry = data + offset;
    uint32_t nameBytes = GetFixed<uint32_t>(entry + kFixedEntryBytes);
    if (nameBytes > kMaxTextBytes || nameBytes > length - offset - kHead) return -1;
    std::memset(&out[i], 0, sizeof out[i]);
    std::memcpy(&out[i], entry, kFixedEntryBytes);
    std::memcpy(reinterpret_cast<uint8_t*>(&out[i]) + offsetof(UDM_FILEINFO_ITEM_NEW, name), entry + kHead,
                nameBytes);
    offset += kHead + nameBytes;
  }
  return count;
}

int UnpackFileInfoDel(const uint8_t* data, std::size_t length, int count, UDM_FILEINFO_ITEM_DEL* out) {
  constexpr std::size_t kHead = kPackedBinEntryHead;
  std::size_t offset = 0;
  for (int i = 0; i < count; ++i) {
    if (length - offset < kHead) return -1;
    const uint8_t* entry = data + offset;
    uint32_t nameBytes = GetFixed<uint32_t>(entry + kFixedEntryBytes + 4);
    uint32_t pathBytes = GetFixed<uint32_t>(entry + kFixedEntryBytes + 8);
    if (nameBytes > kMaxTextBytes || pathBytes > kMaxTextBytes ||
        std::size_t{nameBytes} + pathBytes > length - offset - kHead)
      return -1;
    uint8_t* record = reinterpret_cast<uint8_t*>(&out[i]);
    std::memset(record, 0, sizeof out[i]);
    std::memcpy(record, entry, kFixedEntryBytes + 4);
    std::memcpy(record + offsetof(UDM_FILEINFO_ITEM_DEL, name), entry + kHead, nameBytes);
    // The path starts after the name's whole code units.
    std::memcpy(record + offsetof(UDM_FILEINFO_ITEM_DEL, full_path), entry + kHead + (nameBytes & ~1u),
                pathBytes);
    // An odd name length counts in full here, although the path began one byte earlier.
    offset += kHead + nameBytes + pathBytes;
  }
  return count;
}
