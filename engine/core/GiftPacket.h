// Records of the peer listener's side of the block protocol (the 16-byte header, version 17):
// what a peer that connected to this engine sends, and what the engine answers. The read reply
// and the bitmap share their layout with the records a data socket receives (DrdPacket.h).
// All integers little-endian, records packed, offsets in the comments from the packet start.
#pragma once

#include <cstdint>

#include "DrdPacket.h"

#pragma pack(push, 1)

// ---- received ----

// A peer's block read as this side reads it: the offset and size open the body.
struct ST_GIFT_READ_REQ {
  ST_DRD_PKT_HEAD head;
  uint64_t offset;  // +16
  uint32_t size;    // +24
};

// The peer's answer to a reverse connection.
struct ST_GIFT_REVERSE_CONN_RES {
  ST_DRD_PKT_HEAD head;
  int32_t result;  // +16, 0 accepted
};

// ---- sent, key 0 ----

struct ST_GIFT_OPEN_RES {
  ST_DRD_PKT_HEAD head;
  int32_t result;  // 0, or -11 when the file is not available
  uint32_t id;     // a fresh callback id
  uint8_t reserved[8];
};

// This side's opening record on a reverse connection it made.
struct ST_GIFT_REVERSE_CONN {
  ST_DRD_PKT_HEAD head;
  uint8_t zero[32];
  uint32_t reverse_key;  // +48
  uint8_t reserved[4];
};

#pragma pack(pop)

static_assert(sizeof(ST_GIFT_READ_REQ) == 28);
static_assert(sizeof(ST_GIFT_REVERSE_CONN_RES) == 20);
static_assert(sizeof(ST_GIFT_OPEN_RES) == 32);
static_assert(sizeof(ST_GIFT_REVERSE_CONN) == 56);
