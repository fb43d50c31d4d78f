// The requests the metadata fuzz target sends at the start of every run, in order. The n-th
// request (from 1) is answered by a reply whose wire key is n; requests the client makes by
// itself later, such as further listing pages, take the keys after the last of these.
#pragma once

#include <cstdint>

#include "UdmPacket.h"

namespace fuzz::metadata {

constexpr uint16_t kRequestCodes[] = {
    UDM_NEGOTI, UDM_FILINS, UDM_FILDEL_REV1, UDM_FILDST, UDM_FILUPD, UDM_UPDMTM, UDM_FILSEL, UDM_RCLSEL,
    UDM_RCLDEL, UDM_RCLEMT, UDM_RCLRCV,      UDM_MAKPTH, UDM_TICUPD, UDM_RFRESH, UDM_FSUSED,
};
constexpr uint32_t kRequestCount = sizeof kRequestCodes / sizeof kRequestCodes[0];
// Wire keys 1 to this stand for the client's own keys; others pass unchanged.
constexpr uint32_t kMappedKeys = 64;
// The folder whose listing is asked for.
constexpr uint64_t kListedFolder = 5;

// The wire key of the reply to a request code of the list.
constexpr uint32_t WireKeyOf(uint16_t code) {
  for (uint32_t i = 0; i < kRequestCount; ++i)
    if (kRequestCodes[i] == code) return i + 1;
  return 0;
}

}  // namespace fuzz::metadata
