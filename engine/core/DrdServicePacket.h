// Records of the block directory link: the directory knows which peers hold which blocks of a
// file, brokers reverse connections between peers and takes reports of the blocks this machine
// holds. The header is the block protocol's (version 17); a reply's type is its request's plus
// 0x1000. All integers little-endian, records packed, offsets in the comments from the first
// byte of the packet. Bytes of a record beyond its named fields are zero.
#pragma once

#include <cstdint>
#include <tuple>

#include "DrdIpInfo.h"
#include "DrdPacket.h"

enum DrdServiceCode : uint16_t {
  DRD_CONNECT = 1,
  DRD_DISCONNECT = 2,
  DRD_NODE_REQUEST = 3,
  DRD_REVERSE_REQUEST = 4,
  DRD_ADD_FILE_INFO = 0x11,
  DRD_MY_STATUS = 0x12,
  DRD_TIMEOUT_NODES = 0x14,
  DRD_REVERSE_PUSH = 0x21,
  DRD_CONNECT_RES = 0x1001,
  DRD_NODE_RES = 0x1003,
  DRD_REVERSE_PUSH_RES = 0x1021,
};

#pragma pack(push, 1)

// A peer that failed this machine, reported with the next node request so that the directory
// names other peers.
struct ST_DRD_CMD_E2D_BLACKNODE_INFO {
  uint32_t address;  // IPv4, network byte order
  uint32_t error;
  uint64_t storageFileNo;
};

// One peer of a node reply.
struct ST_DRD_NODE_INFO {
  uint32_t address;      // IPv4, network byte order
  uint16_t port;         // network byte order
  uint8_t needsReverse;  // not 0: the peer cannot be reached and must connect back
  uint8_t reserved;
  uint32_t blockCount;  // blocks of the file the peer holds
  uint8_t zero[68];
};

// ---- sent ----

struct ST_DRD_CONNECT_REQ {
  ST_DRD_PKT_HEAD head;
  uint32_t address;  // this machine's IPv4 address, network byte order
  uint32_t port;     // the peer listener's port
  uint8_t reserved[8];
  char16_t name[20];  // the client's name, the last unit 0
  uint8_t zero[16];
};

struct ST_DRD_DISCONNECT_REQ {
  ST_DRD_PKT_HEAD head;
  uint8_t zero[16];
};

// n black-list entries follow the record.
struct ST_DRD_NODE_REQ {
  ST_DRD_PKT_HEAD head;  // key: the pending key
  uint64_t storageFileNo;
  uint32_t usedBlockCount;
  uint32_t blackCount;
  uint8_t reserved[28];
};

struct ST_DRD_REVERSE_REQ {
  ST_DRD_PKT_HEAD head;
  ST_DRD_IP_INFO target;  // the peer that is to connect back
  ST_DRD_IP_INFO own;     // where it is to connect to
  uint32_t reverseId;
  uint64_t storageFileNo;
  uint8_t zero[4];
};

// The reply to a reverse-connect push. Its header has type 0x1021 and check 4128, the reply type
// and check of the push by the header rule.
struct ST_DRD_REVERSE_PUSH_RES {
  ST_DRD_PKT_HEAD head;
  int32_t result;
  uint8_t zero[12];
};

struct ST_DRD_ADD_FILE_INFO {
  ST_DRD_PKT_HEAD head;
  uint64_t storageFileNo;
  uint64_t size;
  uint32_t blockCount;
  uint8_t zero[20];
};

struct ST_DRD_MY_STATUS {
  ST_DRD_PKT_HEAD head;
  uint8_t zero[72];
};

// n IPv4 addresses (network byte order) follow the record, then 16 zero bytes.
struct ST_DRD_TIMEOUT_NODES {
  ST_DRD_PKT_HEAD head;
  uint32_t zero;
  uint32_t count;
};

// ---- received ----

struct ST_DRD_REVERSE_PUSH {
  ST_DRD_PKT_HEAD head;
  uint8_t ignored[16];
  ST_DRD_IP_INFO requester;
  uint32_t reverseId;
};

struct ST_DRD_CONNECT_RES {
  ST_DRD_PKT_HEAD head;
  int32_t result;
  uint32_t value1;
  uint8_t reserved[16];
  uint32_t value2;
  uint32_t value3;
};

// count ST_DRD_NODE_INFO records follow the record.
struct ST_DRD_NODE_RES {
  ST_DRD_PKT_HEAD head;
  int32_t result;
  uint16_t count;
  uint8_t reserved[26];
};

#pragma pack(pop)

static_assert(sizeof(ST_DRD_NODE_INFO) == 80);
static_assert(sizeof(ST_DRD_CONNECT_REQ) == 16 + 72);
static_assert(sizeof(ST_DRD_DISCONNECT_REQ) == 16 + 16);
static_assert(sizeof(ST_DRD_NODE_REQ) == 60);  // body 44 + 16n with the entries
static_assert(sizeof(ST_DRD_CMD_E2D_BLACKNODE_INFO) == 16);
static_assert(sizeof(ST_DRD_REVERSE_REQ) == 16 + 48);
static_assert(sizeof(ST_DRD_REVERSE_PUSH_RES) == 16 + 16);
static_assert(sizeof(ST_DRD_ADD_FILE_INFO) == 16 + 40);
static_assert(sizeof(ST_DRD_MY_STATUS) == 16 + 72);
static_assert(sizeof(ST_DRD_REVERSE_PUSH) == 52);
static_assert(sizeof(ST_DRD_CONNECT_RES) == 48);
static_assert(sizeof(ST_DRD_NODE_RES) == 48);

constexpr uint32_t kDrdReversePushResCheck = 4128;

// The order of the peers of a node reply: those holding more of the file first.
struct DRD_LessFunctionClass {
  bool operator()(const ST_DRD_NODE_INFO& a, const ST_DRD_NODE_INFO& b) const {
    return std::make_tuple(b.blockCount, a.address, a.port) <
           std::make_tuple(a.blockCount, b.address, b.port);
  }
};
