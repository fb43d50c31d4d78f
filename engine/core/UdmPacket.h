// Records of the metadata server link (UDM): the 16-byte header, the signed request bodies,
// the replies and the two file-entry records that listings carry. All integers are
// little-endian and every record is packed; offsets in the comments count from the first byte
// of the packet, header included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ListingRecords.h"
#include "PacketText.h"

constexpr std::size_t kPacketHeaderSize = 16;
constexpr uint16_t kUdmVersion = 257;    // "NEW": every request and reply of this engine
constexpr uint16_t kUdmOldVersion = 16;  // "UDM": the size-update reply and the recover-path request
constexpr uint16_t kUdmReplyOffset = 0x1000;
constexpr uint32_t kUdmRecvBufferSize = 65551;
constexpr int kFolderPageEntries = 115;  // 115 x 568 + 12 fits the 16-bit body length
constexpr int kRecyclePageEntries = 59;  // 59 x 1,092 + 12

// File numbers the listing cache reserves for its markers.
constexpr uint64_t kLoadingMarkerFileNo = 0xFFFFFFFFFFFFFFFEull;
constexpr uint64_t kEmptyMarkerFileNo = 0xFFFFFFFFFFFFFFFFull;

enum UdmCode : uint16_t {
  UDM_FILSEL = 0x11,
  UDM_FILINS = 0x12,
  UDM_FILDEL = 0x13,
  UDM_FILUPD = 0x14,
  UDM_NEGOTI = 0x31,
  UDM_FSUSED = 0x41,
  UDM_STATI = 0x63,
  UDM_LDBRESET = 0xB1,
  UDM_UPDATESIZE = 0xD1,
  UDM_UPDATESIZE_RES = 0xD2,
  UDM_RFRESH = 0xF1,
  UDM_TICUPD = 0xF2,
  UDM_UPDMTM = 0xF3,
  UDM_FILDST = 0xF6,
  UDM_RCLSEL = 0xF7,
  UDM_RCLDEL = 0xF8,
  UDM_RCLEMT = 0xF9,
  UDM_RCLRCV = 0xFA,
  UDM_MAKPTH = 0xFB,
  UDM_FILDEL_REV1 = 0xFC,
};

constexpr uint16_t UdmReplyCode(uint16_t requestCode) { return requestCode + kUdmReplyOffset; }

#pragma pack(push, 1)

struct UDM_PKT_HEAD {
  uint16_t version;
  uint16_t code;
  uint32_t key;     // the metadata client's pending-request key, echoed by the server
  uint32_t length;  // body length after the header; receivers read only its low 16 bits
  uint32_t check;   // version ^ code ^ key ^ length

  uint32_t ComputeCheck() const {
    return uint32_t{version} ^ uint32_t { code } ^ key ^ length;
  }
  void Set(uint16_t v, uint16_t c, uint32_t k, uint32_t len) {
    version = v;
    code = c;
    key = k;
    length = len;
    check = ComputeCheck();
  }
};

struct UDM_PKT_AUTH {
  char snack[160];  // the login token text
  char auth[40];    // lower-case MD5 hex text of the request's signature string

  void SetData(const char* snackText, const char* authText) {
    PutText(snack, snackText);
    PutText(auth, authText);
  }
};

// The negotiation data the server returns; only the root folder number is read.
struct UDM_PKT_NEGOTI_RES_DATA {
  uint64_t p_no;
  uint8_t rest[40];
};

// ---- requests ----

struct UDM_PKT_NEGOTI_REQ_NEW {
  UDM_PKT_HEAD head;
  UDM_PKT_AUTH auth;
  char ticket[100];
};
using UDM_PKT_RFRESH_REQ = UDM_PKT_NEGOTI_REQ_NEW;

struct UDM_PKT_FILSEL_REQ_NEW {
  UDM_PKT_HEAD head;
  UDM_PKT_AUTH auth;
  uint8_t has_next;
  uint8_t page_flag;  // 0x73 in page requests the engine makes itself
  uint8_t reserved[2];
  uint64_t p_no;
  uint32_t limit;
  char16_t name_next[kWideFieldUnits];
};

struct UDM_PKT_FILINS_REQ_NEW {
  UDM_PKT_HEAD head;
  UDM_PKT_AUTH auth;
  uint64_t p_no;
  char16_t name[kWideFieldUnits];
  uint32_t type;
};

// Requests that name one file: delete (0x13), destroy (0xF6), recycle-bin delete (0xF8).
struct UDM_PKT_FILENO_REQ {
  UDM_PKT_HEAD head;
  UDM_PKT_AUTH auth;
  uint64_t usr_fileno;
};
using UDM_PKT_FILDEL_REQ_NEW = UDM_PKT_FILENO_REQ;
using UDM_PKT_FILDST_REQ = UDM_PKT_FILENO_REQ;
using UDM_PKT_RCLDEL_REQ = UDM_PKT_FILENO_REQ;

struct UDM_PKT_FILUPD_REQ_NEW {
  UDM_PKT_HEAD head;
  UDM_PKT_AUTH auth;
  uint8_t flag;  // 1 in the requests the command server builds
  uint8_t move_flag;
  uint8_t rename_flag;
  uint8_t reserved1;
  uint64_t usr_fileno;
  uint64_t p_no;  // new parent when moving
  uint8_t reserved2[8];
  char16_t name[kWideFieldUnits];  // new name when renaming
};

// A request without fields of its own; the used-capacity request adds one zero byte.
struct UDM_PKT_EMPTY_REQ {
  UDM_PKT_HEAD head;
  UDM_PKT_AUTH auth;
};
using UDM_PKT_RCLEMT_REQ = UDM_PKT_EMPTY_REQ;

struct UDM_PKT_FSUSED_REQ_NEW {
  UDM_PKT_HEAD head;
  UDM_PKT_AUTH auth;
  uint8_t zero;
};

struct UDM_PKT_TICUPD_REQ {
  UDM_PKT_HEAD head;
  UDM_PKT_AUTH auth;
  char ticket[100];
  uint32_t type;
  uint32_t status;
};

struct UDM_PKT_UPDMTM_REQ {
  UDM_PKT_HEAD head;
  UDM_PKT_AUTH auth;
  uint64_t usr_fileno;
  uint32_t modify_tm;
};

struct UDM_PKT_RCLSEL_REQ {
  UDM_PKT_HEAD head;
  UDM_PKT_AUTH auth;
  uint8_t has_next;
  uint8_t page_flag;
  uint8_t reserved[2];
  uint32_t limit;
  uint64_t fno_next;
};

struct UDM_PKT_RCLRCV_REQ {
  UDM_PKT_HEAD head;
  UDM_PKT_AUTH auth;
  uint64_t usr_fileno;
  uint64_t p_no;  // folder to restore into
};

struct UDM_PKT_MAKPTH_REQ {
  UDM_PKT_HEAD head;
  UDM_PKT_AUTH auth;
  char16_t recover_path[kWideFieldUnits];
};

struct UDM_PKT_FILDEL_REQ_REV1 {
  UDM_PKT_HEAD head;
  UDM_PKT_AUTH auth;
  uint64_t usr_fileno;
  char16_t full_path[kWideFieldUnits];
};

// Usage statistics (no auth block, no reply awaited).
struct UDM_PKT_STATI_REQ {
  UDM_PKT_HEAD head;
  uint64_t net_read;
  uint64_t peer_read;
  uint64_t cache_read;
  uint64_t cds_read;
  uint32_t real_db_hits;
  uint32_t local_db_hits;
  uint8_t zero[24];
};

// Arrives on the command channel; answered from the listing cache.
struct UDM_PKT_UPDATESIZE_REQ {
  UDM_PKT_HEAD head;
  uint64_t usr_fileno;
  uint64_t size;
};

struct UDM_PKT_LDBRESET_REQ {
  UDM_PKT_HEAD head;
};

// ---- replies ----

struct UDM_PKT_RES {
  UDM_PKT_HEAD head;
  int32_t ret;
};

struct UDM_PKT_NEGOTI_RES {
  UDM_PKT_HEAD head;
  int32_t ret;
  UDM_PKT_NEGOTI_RES_DATA data;
};

// Replies of delete, update, destroy, recycle-bin delete and recover path: one file number.
struct UDM_PKT_FILENO_RES {
  UDM_PKT_HEAD head;
  int32_t ret;
  uint64_t usr_fileno;
};

// Fixed part of a listing reply; count packed entries follow at +32.
struct UDM_PKT_SELECT_RES {
  UDM_PKT_HEAD head;
  int32_t ret;
  int32_t count;
  int32_t more;
  uint32_t reserved;
};

// Replies carrying one folder entry: insert (0x1012) and recycle-bin recover (0x10FA).
struct UDM_PKT_ITEM_RES {
  UDM_PKT_HEAD head;
  int32_t ret;
  UDM_FILEINFO_ITEM_NEW item;
};

struct UDM_PKT_FILDEL_RES_REV1 {
  UDM_PKT_HEAD head;
  int32_t ret;
  UDM_FILEINFO_ITEM_DEL item;
};

struct UDM_PKT_FSUSED_RES {
  UDM_PKT_HEAD head;
  int32_t ret;
  uint64_t used_size;
  uint64_t capa_size;
};

struct UDM_PKT_RFRESH_RES {
  UDM_PKT_HEAD head;
  int32_t ret;
  uint32_t refresh_time;
};

#pragma pack(pop)

static_assert(sizeof(UDM_PKT_HEAD) == 16);
static_assert(sizeof(UDM_PKT_AUTH) == 200);
static_assert(sizeof(UDM_PKT_NEGOTI_REQ_NEW) == 316);
static_assert(sizeof(UDM_PKT_FILSEL_REQ_NEW) == 752);
static_assert(sizeof(UDM_PKT_FILINS_REQ_NEW) == 748);
static_assert(sizeof(UDM_PKT_FILENO_REQ) == 224);
static_assert(sizeof(UDM_PKT_FILUPD_REQ_NEW) == 764);
static_assert(sizeof(UDM_PKT_EMPTY_REQ) == 216);
static_assert(sizeof(UDM_PKT_FSUSED_REQ_NEW) == 217);
static_assert(sizeof(UDM_PKT_TICUPD_REQ) == 324);
static_assert(sizeof(UDM_PKT_UPDMTM_REQ) == 228);
static_assert(sizeof(UDM_PKT_RCLSEL_REQ) == 232);
static_assert(sizeof(UDM_PKT_RCLRCV_REQ) == 232);
static_assert(sizeof(UDM_PKT_MAKPTH_REQ) == 736);
static_assert(sizeof(UDM_PKT_FILDEL_REQ_REV1) == 744);
static_assert(sizeof(UDM_PKT_STATI_REQ) == 80);
static_assert(sizeof(UDM_PKT_UPDATESIZE_REQ) == 32);
static_assert(sizeof(UDM_PKT_NEGOTI_RES) == 68);
static_assert(sizeof(UDM_PKT_FILENO_RES) == 28);
static_assert(sizeof(UDM_PKT_SELECT_RES) == 32);
static_assert(sizeof(UDM_PKT_ITEM_RES) == 588);
static_assert(sizeof(UDM_PKT_FILDEL_RES_REV1) == 1112);
static_assert(sizeof(UDM_PKT_FSUSED_RES) == 36);
static_assert(sizeof(UDM_PKT_RFRESH_RES) == 24);

// Body length of a record: its size less the 16-byte header.
template <typename Record>
constexpr uint32_t BodyLength() {
  return static_cast<uint32_t>(sizeof(Record) - kPacketHeaderSize);
}

// Bytes of a packed listing entry before its texts: the fixed fields and the text lengths.
constexpr std::size_t kPackedEntryHead = 52;
constexpr std::size_t kPackedBinEntryHead = 60;

// Unpacks count entries of a listing reply from the bytes that follow its fixed part. Every
// entry's name (and path) length is checked against the bytes left and the record's fields.
// Returns count, or -1 when an entry runs over (nothing after it is unpacked).
int UnpackFileInfoNew(const uint8_t* data, std::size_t length, int count, UDM_FILEINFO_ITEM_NEW* out);
int UnpackFileInfoDel(const uint8_t* data, std::size_t length, int count, UDM_FILEINFO_ITEM_DEL* out);
