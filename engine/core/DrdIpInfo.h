// A peer's address as the block directory passes it between peers: the peer to connect to for
// a reverse connection, or this machine's listening address.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct ST_DRD_IP_INFO {
  uint32_t address;  // IPv4, network byte order
  uint32_t port;     // the TCP port as a number
  uint8_t zero[8];
};
#pragma pack(pop)

static_assert(sizeof(ST_DRD_IP_INFO) == 16);
