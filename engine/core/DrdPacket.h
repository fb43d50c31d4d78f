// Records of the block protocol that data sockets speak with storage servers and peers: the
// 16-byte header (the metadata link's layout, version 17) and the requests and replies of one
// file's 64 KiB blocks. All integers little-endian, records packed, offsets in the comments
// from the first byte of the packet. A reply's type is its request's plus 0x1000.
#pragma once

#include <cstdint>

#include "UdmPacket.h"

constexpr uint16_t kDrdVersion = 17;
constexpr unsigned int kBlockSize = 65536;
constexpr unsigned int kDrdBodyBufferSize = 66084;

enum DrdCode : uint16_t {
  DRD_REVERSE_CONN = 0x31,
  DRD_BLOCK_OPEN = 0x141,
  DRD_BLOCK_READ = 0x143,
  DRD_BLOCK_WRITE = 0x144,
  DRD_BITMAP = 0x145,
  DRD_REVERSE_CONN_RES = 0x1031,
  DRD_BLOCK_OPEN_RES = 0x1141,
  DRD_BLOCK_READ_RES = 0x1143,
  DRD_BLOCK_WRITE_RES = 0x1144,
};

using ST_DRD_PKT_HEAD = UDM_PKT_HEAD;
// name: the snack text; hash: the request's signature.
using ST_DRD_PKT_AUTH = UDM_PKT_AUTH;

#pragma pack(push, 1)

// ---- sent ----

struct ST_DRD_BLOCK_OPEN_REQ {
  ST_DRD_PKT_HEAD head;
  ST_DRD_PKT_AUTH auth;  // signs "%s%d%s%u": snack, code, juice, write mode
  uint32_t write_mode;
  char juice[200];
  uint8_t zero[16];
};

struct ST_DRD_BLOCK_READ_REQ {
  ST_DRD_PKT_HEAD head;
  ST_DRD_PKT_AUTH auth;  // signs "%s%d%lld%u": snack, code, offset, size
  uint64_t offset;       // block number x 65,536
  uint32_t size;         // always 65,536
  uint8_t zero[16];
};

// The data bytes follow the record.
struct ST_DRD_BLOCK_WRITE_REQ {
  ST_DRD_PKT_HEAD head;
  ST_DRD_PKT_AUTH auth;  // signs "%s%d%s%lld%u": snack, code, juice, offset, size, then the data
  char juice[200];
  uint8_t zero[16];
  uint64_t offset;
  uint32_t size;
};

struct ST_DRD_REVERSE_CONN_RES {
  ST_DRD_PKT_HEAD head;  // key 0
  int32_t result;        // 0 accepted, -22 unknown identifier
  uint8_t zero[12];
};

// ---- received ----

struct ST_DRD_REVERSE_CONN {
  ST_DRD_PKT_HEAD head;
  uint8_t ignored[32];
  uint32_t reverse_id;
};

// The bitmap bytes follow the record.
struct ST_DRD_BITMAP {
  ST_DRD_PKT_HEAD head;
  uint16_t count;
  uint8_t reserved[2];
};

struct ST_DRD_BLOCK_OPEN_RES {
  ST_DRD_PKT_HEAD head;
  int32_t error;
  uint32_t value;
};

// The data bytes follow the record.
struct ST_DRD_BLOCK_READ_RES {
  ST_DRD_PKT_HEAD head;
  int32_t error;
  uint8_t reserved[8];
  uint32_t data_length;
};

struct ST_DRD_BLOCK_WRITE_RES {
  ST_DRD_PKT_HEAD head;
  int32_t error;
};

#pragma pack(pop)

static_assert(sizeof(ST_DRD_BLOCK_OPEN_REQ) == 436);
static_assert(sizeof(ST_DRD_BLOCK_READ_REQ) == 244);
static_assert(sizeof(ST_DRD_BLOCK_WRITE_REQ) == 444);
static_assert(sizeof(ST_DRD_REVERSE_CONN_RES) == 32);
static_assert(sizeof(ST_DRD_REVERSE_CONN) == 52);
static_assert(sizeof(ST_DRD_BITMAP) == 20);
static_assert(sizeof(ST_DRD_BLOCK_READ_RES) == 32);

// The largest packet a data socket sends: a block write of a whole block.
constexpr unsigned int kDrdSendBufferSize = sizeof(ST_DRD_BLOCK_WRITE_REQ) + kBlockSize;
static_assert(kDrdSendBufferSize == 65980);
