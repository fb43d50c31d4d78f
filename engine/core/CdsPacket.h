// Records of the node-directory service ("CDS") and of its data nodes: a 16-byte header, the
// body and a 4-byte CRC trailer (the table CRC-32 register from seed 0 over the header and the
// body). All integers little-endian, records packed, body offsets in the comments.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t kCdsVersion = 0x03010000;
constexpr unsigned int kCdsHeaderSize = 16;
constexpr unsigned int kCdsCrcSize = 4;
// The node-list request carries this in the high half of its type word.
constexpr uint32_t kCdsNodeListTypeTag = 0x0457;

enum CdsMessageType : uint32_t {
  CDS_NDC2AGT_ACK_AGENT_INFO = 1102,
  CDS_AGT2NDC_REQ_AGENT_INFO = 1150,
  CDS_NDC2AGT_ACK_AGENT_INFO_DRR = 1151,
  CDS_AGT2NDC_REQ_NODE_LIST = 1152,
  CDS_NDC2AGT_ACK_NODE_LIST = 1153,
  CDS_AGT2NOD_REQ_OPEN = 1300,
  CDS_NOD2AGT_ACK_OPEN = 1301,
  CDS_NOD2AGT_READY = 1303,
  CDS_NOD2AGT_BLOCK_DATA = 1304,
  CDS_NOD2AGT_ERROR = 1305,
  CDS_AGT2NOD_REQ_READ = 1306,
};

#pragma pack(push, 1)

struct CDS_PKT_HEAD {
  uint32_t version;
  uint32_t type;  // the message type in the low 16 bits
  uint32_t length;
  uint32_t check;  // version ^ type ^ length

  uint32_t ComputeCheck() const { return version ^ type ^ length; }
  uint16_t MessageType() const { return static_cast<uint16_t>(type); }
};

// The agent registration.
struct cdsAGT2NDC_REQ_AGENT_INFO {
  uint8_t agent[20];
  uint8_t zero[28];
  uint32_t agent_no;
  uint32_t value;  // 9900
  uint32_t agent_no_again;
  uint32_t zero_end;
};

// The request for the nodes that hold a file.
struct cdsAGT2NDC_REQ_NODE_LIST {
  uint32_t file_no;  // the storage file number's low 32 bits
  uint32_t size_high;
  uint32_t size_low;
  uint32_t speed;
  uint32_t last_block;  // the file's last block number
  uint32_t agent_no;
  uint32_t zero1;
  uint32_t agent_id;
  uint32_t two;
  uint32_t zero2;
  uint32_t zero3;
};

// The head of the node list; the node entries follow it.
struct cdsNDC2AGT_ACK_NODE_LIST_DATA {
  uint32_t file_no;
  uint8_t unused[8];
  uint16_t node_count;
  uint8_t unused2[2];
};

struct cdsCOMMON_NODE_INFO {
  uint32_t ip;  // IPv4, network byte order
  uint16_t port;
  uint8_t carried[22];
  uint32_t kind;  // +28
  uint8_t carried2[20];
  uint32_t order;  // +52, greater first
};

// The open of a file at a node.
struct cdsAGT2NOD_REQ_OPEN {
  uint32_t file_no;  // low 32 bits
  uint32_t size_high;
  uint32_t size_low;
  uint32_t value;  // 65637
};

// The read of one block at a node.
struct cdsAGT2NOD_REQ_READ {
  uint32_t block;
  uint32_t value;  // 3500
  uint32_t token;  // CDSEncodeTS(2, 3500, block)
};

#pragma pack(pop)

static_assert(sizeof(CDS_PKT_HEAD) == kCdsHeaderSize);
static_assert(sizeof(cdsAGT2NDC_REQ_AGENT_INFO) == 64);
static_assert(sizeof(cdsAGT2NDC_REQ_NODE_LIST) == 44);
static_assert(sizeof(cdsNDC2AGT_ACK_NODE_LIST_DATA) == 16);
static_assert(sizeof(cdsCOMMON_NODE_INFO) == 56);
static_assert(sizeof(cdsAGT2NOD_REQ_OPEN) == 16);
static_assert(sizeof(cdsAGT2NOD_REQ_READ) == 12);

// Orders a file's nodes: the greater ordering value first; equal values keep their arrival
// order in a multiset.
struct CDS_LessFunctionClass {
  bool operator()(const cdsCOMMON_NODE_INFO& a, const cdsCOMMON_NODE_INFO& b) const {
    return a.order > b.order;
  }
};

// The whole record of that type word and body: header, body and CRC.
std::vector<unsigned char> MakeCdsRecord(uint32_t type, const void* body, uint32_t length);

template <typename Body>
std::vector<unsigned char> MakeCdsRecord(uint32_t type, const Body& body) {
  return MakeCdsRecord(type, &body, sizeof body);
}

CDS_PKT_HEAD CdsHeadOf(const unsigned char* record);
// Whether the CRC after the body of a whole record matches its header and body.
bool CdsCrcMatches(const unsigned char* record, uint32_t bodyLength);
// The node entries a node-list body holds: as many whole entries as follow its head.
std::vector<cdsCOMMON_NODE_INFO> CdsNodeEntries(const unsigned char* body, uint32_t bodyLength);
// The last block number of a file of that size; 0 for an empty file.
uint32_t CdsLastBlock(unsigned long long fileSize);
