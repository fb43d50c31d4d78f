// Records of the file-open server link (UFR): the 16-byte header and the auth block have the
// metadata link's layout, with version 4102. All integers little-endian, records packed,
// offsets in the comments from the first byte of the packet.
#pragma once

#include <cstdint>

#include "UdmPacket.h"

constexpr uint16_t kUfrVersion = 4102;
constexpr unsigned int kUfrRecvBufferSize = 65551;

enum UfrCode : uint16_t {
  UFR_HELLO = 1,
  UFR_OPEN = 2,
  UFR_CLOSE = 3,
  UFR_HELLO_RES = 0x1001,
  UFR_OPEN_RES = 0x1002,
  UFR_CLOSE_RES = 0x1003,
};

enum UfrOpenMode : uint32_t { kUfrReadMode = 0, kUfrWriteMode = 1 };

using UFR_PKT_HEAD = UDM_PKT_HEAD;
using UFR_PKT_AUTH = UDM_PKT_AUTH;

#pragma pack(push, 1)

struct UFR_PKT_OPEN_REQ {
  UFR_PKT_HEAD head;
  UFR_PKT_AUTH auth;  // signs "%s%d%llu%d%llu": snack, code, file number, mode, size
  uint64_t usr_fileno;
  uint32_t mode;
  uint64_t file_size;
};

struct UFR_PKT_CLOSE_REQ {
  UFR_PKT_HEAD head;
  UFR_PKT_AUTH auth;  // signs "%s%d%llu%llu": snack, code, file number, final length
  uint64_t usr_fileno;
  uint64_t last_write_offset;
};

// The hello and close replies, and the fixed start of every reply.
struct UFR_PKT_RES {
  UFR_PKT_HEAD head;
  int32_t ret;
};

struct UFR_PKT_OPEN_RES {
  UFR_PKT_HEAD head;
  int32_t ret;
  uint8_t reserved[12];
  char juice[200];  // the server's enciphered token, sent again in every block open
  int32_t server_count;
  char server_ip[16];
  uint16_t server_port;
};

#pragma pack(pop)

static_assert(sizeof(UFR_PKT_OPEN_REQ) == 236);
static_assert(sizeof(UFR_PKT_CLOSE_REQ) == 232);
static_assert(sizeof(UFR_PKT_RES) == 20);
static_assert(sizeof(UFR_PKT_OPEN_RES) == 254);
