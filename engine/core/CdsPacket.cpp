/*
 * Builds whole node-directory records and reads received ones back, checking their CRC and cutting
 * a node-list body into entries.
 */
#include "CdsPacket.h"

#include <cstring>

#include "ByteCoding.h"
#include "CUtility.h"
#include "DrdPacket.h"

std::vector<unsigned char> MakeCdsRecord(uint32_t type, const void* body, uint32_t length) {
  CDS_PKT_HEAD head{kCdsVersion, type, length, 0};
  head.check = head.ComputeCheck();
  std::vector<unsigned char> record(kCdsHeaderSize + length + kCdsCrcSize);
  std::memcpy(record.data(), &head, sizeof head);
  if (length > 0) std::memcpy(record.data() + kCdsHeaderSize, body, length);
  // The CRC covers the check word as well, so the head must be complete and copied before this.
  const uint32_t crc = CUtility::GetCRCValue(0, record.data(), kCdsHeaderSize + length);
  std::memcpy(record.data() + kCdsHeaderSize + length, &crc, sizeof crc);
  return record;
}

CDS_PKT_HEAD CdsHeadOf(const unsigned char* record) { return GetFixed<CDS_PKT_HEAD>(record); }

bool CdsCrcMatches(const unsigned char* record, uint32_t bodyLength) {
  // The caller must hold the header, bodyLength bytes and the trailer, as no size is checked here.
  return GetFixed<uint32_t>(record, kCdsHeaderSize + bodyLength) ==
         CUtility::GetCRCValue(0, record, kCdsHeaderSize + bodyLength);
}

std::vector<cdsCOMMON_NODE_INFO> CdsNodeEntries(const unsigned char* body, uint32_t bodyLength) {
  constexpr uint32_t kHead = sizeof(cdsNDC2AGT_ACK_NODE_LIST_DATA);
  // The count comes from the body's length, not from node_count: 140 bytes give (140 - 16) / 56 =
  // 2 entries, and the last 12 bytes are ignored.
  const uint32_t count = bodyLength < kHead ? 0 : (bodyLength - kHead) / sizeof(cdsCOMMON_NODE_INFO);
  std::vector<cdsCOMMON_NODE_INFO> nodes(count);
  if (count > 0) std::memcpy(nodes.data(), body + kHead, count * sizeof(cdsCOMMON_NODE_INFO));
  return nodes;
}

uint32_t CdsLastBlock(unsigned long long fileSize) {
  // Blocks count from 0, hence the minus 1: 65,536 bytes end in block 0, 65,537 in block 1.
  return fileSize == 0 ? 0 : static_cast<uint32_t>((fileSize - 1) / kBlockSize);
}
