// Packets of the command channel between the client API library and the engine (TCP
// 127.0.0.1:30101). Every packet is a 16-byte header followed by attrlen body bytes; all
// integers are little-endian and every record is packed. Offsets in the comments count from
// the first byte of the packet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "PacketText.h"
#include "UdmPacket.h"

constexpr uint16_t kApiVersion = 0x2000;
constexpr uint16_t kApiReplyOffset = 0xE000;  // reply code = request code - 0xE000
constexpr uint16_t kApiStopNotice = 0x1015;
constexpr uint16_t kApiUpdateSizeCode = 0x00D1;  // handed to the metadata client as it stands
constexpr uint32_t kApiMaxPacket = 66616;        // largest packet a receiver takes, header included
constexpr uint32_t kApiMaxBlock = 65536;

enum ApiCode : uint16_t {
  API_NEGOTI_REQ = 0xF001,
  API_FILSEL_REQ = 0xF002,
  API_FILINS_REQ = 0xF003,
  API_FILOPN_REQ = 0xF004,
  API_FILCLS_REQ = 0xF005,
  API_FILMOV_REQ = 0xF006,
  API_FILRNM_REQ = 0xF007,
  API_FILMTM_REQ = 0xF008,
  API_FILRED_REQ = 0xF009,
  API_FILWRI_REQ = 0xF00A,
  API_FILDEL_REQ = 0xF00B,
  API_FILDST_REQ = 0xF00C,
  API_RCLSEL_REQ = 0xF00D,
  API_RCLDST_REQ = 0xF00E,
  API_RCLEMT_REQ = 0xF00F,
  API_RCLRCV_REQ = 0xF010,
  API_FSUSED_REQ = 0xF011,
  API_LOGOUT_REQ = 0xF012,
  API_RFRESH_REQ = 0xF013,
  API_MAKPTH_REQ = 0xF014,
  API_LDBSET_REQ = 0x00B1,

  API_NEGOTI_RES = 0x1001,
  API_FILSEL_RES = 0x1002,
  API_FILINS_RES = 0x1003,
  API_FILOPN_RES = 0x1004,
  API_FILCLS_RES = 0x1005,
  API_FILMOV_RES = 0x1006,
  API_FILRNM_RES = 0x1007,
  API_FILMTM_RES = 0x1008,
  API_FILRED_RES = 0x1009,
  API_FILWRI_RES = 0x100A,
  API_FILDEL_RES = 0x100B,
  API_FILDST_RES = 0x100C,
  API_RCLSEL_RES = 0x100D,
  API_RCLDST_RES = 0x100E,
  API_RCLEMT_RES = 0x100F,
  API_RCLRCV_RES = 0x1010,
  API_FSUSED_RES = 0x1011,
  API_LOGOUT_RES = 0x1012,
  API_RFRESH_RES = 0x1013,
  API_MAKPTH_RES = 0x1014,
};

// Name of a code as the trace lines print it; "UNKNOWN_  " for codes without a name.
const char* GetCodeString(uint16_t code);
// Name of a header version as the trace lines print it: "UDM", "DRD", "NEW", "UFR", "API", "UNK".
const char* GetVersionString(uint16_t version);

#pragma pack(push, 1)

struct API_PKT {
  uint16_t version;
  uint16_t code;
  uint32_t callbackid;
  uint32_t attrlen;
  uint32_t checkcrc;  // request: version ^ code ^ callbackid ^ attrlen; reply: 0; never verified

  // Fills the header of a request, check included.
  void SetRequest(uint16_t requestCode, uint32_t id, uint32_t length) {
    version = kApiVersion;
    code = requestCode;
    callbackid = id;
    attrlen = length;
    checkcrc = uint32_t{version} ^ uint32_t { code } ^ callbackid ^ attrlen;
  }
  // Fills the header of a reply (check 0).
  void SetReply(uint16_t replyCode, uint32_t id, uint32_t length) {
    version = kApiVersion;
    code = replyCode;
    callbackid = id;
    attrlen = length;
    checkcrc = 0;
  }
};

// The login token and the caller's signature at the start of every request body.
using API_PKT_AUTH = UDM_PKT_AUTH;

// ---- requests ----

struct API_PKT_NEGOTI_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  char ticket[100];
  char server_info[200];
};

struct API_PKT_FILSEL_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint8_t has_next;  // 1 when name_next is not empty
  uint8_t reserved[3];
  uint64_t p_no;
  uint32_t limit;
  char16_t name_next[kWideFieldUnits];
};

struct API_PKT_FILINS_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint64_t p_no;
  char16_t name[kWideFieldUnits];
  uint32_t type;  // 1 folder, 2 file
};

struct API_PKT_FILOPN_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  uint32_t write_mode;  // 0 read, 1 write
  uint64_t file_size;
};

struct API_PKT_FILCLS_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  uint32_t up_ok_flag;
};

struct API_PKT_FILMOV_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  uint64_t p_no;
};

struct API_PKT_FILRNM_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  char16_t name[kWideFieldUnits];
};

struct API_PKT_FILMTM_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  uint32_t modify_tm;
};

// A read request; a write request is the same record followed by its data bytes.
struct API_PKT_FILRED_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  int64_t pos;
  uint32_t block_size;
};
using API_PKT_FILWRI_REQ = API_PKT_FILRED_REQ;

struct API_PKT_FILDEL_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  char16_t full_path[kWideFieldUnits];
};

struct API_PKT_FILDST_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
};
using API_PKT_RCLDST_REQ = API_PKT_FILDST_REQ;

struct API_PKT_RCLSEL_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint8_t has_next;  // 1 when usr_fileno_next is not 0
  uint8_t reserved[3];
  uint32_t limit;
  uint64_t usr_fileno_next;
};

// A request without fields of its own: one zero byte after the auth block.
struct API_PKT_EMPTY_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint8_t zero;
};
using API_PKT_RCLEMT_REQ = API_PKT_EMPTY_REQ;
using API_PKT_FSUSED_REQ = API_PKT_EMPTY_REQ;

struct API_PKT_RCLRCV_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  uint64_t p_no;
};

struct API_PKT_LOGOUT_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  char ticket[100];
  uint32_t type;
  uint32_t status;
};

struct API_PKT_MAKPTH_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  char16_t recover_path[kWideFieldUnits];
};

// ---- replies ----

// Every reply body starts with the result; replies without fields are just this.
struct API_PKT_RES {
  API_PKT head;
  int32_t ret;
};

struct API_PKT_NEGOTI_RES {
  API_PKT head;
  int32_t ret;
  uint64_t p_no;  // the user's root folder
};
using API_PKT_MAKPTH_RES = API_PKT_NEGOTI_RES;

// A listing page: count entries follow the fixed part (568 bytes each for folders, 1,092 for
// the recycle bin).
struct API_PKT_SELECT_RES {
  API_PKT head;
  int32_t ret;
  int32_t count;
  int32_t more;  // 1: further entries follow this page
};

struct API_PKT_FILINS_RES {
  API_PKT head;
  int32_t ret;
  UDM_FILEINFO_ITEM_NEW item;
};

struct API_PKT_FILRED_RES {
  API_PKT head;
  int32_t ret;
  uint32_t data_size;  // the data bytes follow
};

struct API_PKT_FSUSED_RES {
  API_PKT head;
  int32_t ret;
  uint64_t used_size;
  uint64_t capa_size;
};

// Sent unasked when the metadata server ends the session.
struct API_PKT_STOP_NOTICE {
  API_PKT head;
  uint8_t zero;
};

#pragma pack(pop)

static_assert(sizeof(API_PKT) == 16);
static_assert(sizeof(API_PKT_NEGOTI_REQ) == 516);
static_assert(sizeof(API_PKT_FILSEL_REQ) == 752);
static_assert(sizeof(API_PKT_FILINS_REQ) == 748);
static_assert(sizeof(API_PKT_FILOPN_REQ) == 236);
static_assert(sizeof(API_PKT_FILCLS_REQ) == 228);
static_assert(sizeof(API_PKT_FILMOV_REQ) == 232);
static_assert(sizeof(API_PKT_FILRNM_REQ) == 744);
static_assert(sizeof(API_PKT_FILMTM_REQ) == 228);
static_assert(sizeof(API_PKT_FILRED_REQ) == 236);
static_assert(sizeof(API_PKT_FILDEL_REQ) == 744);
static_assert(sizeof(API_PKT_FILDST_REQ) == 224);
static_assert(sizeof(API_PKT_RCLSEL_REQ) == 232);
static_assert(sizeof(API_PKT_EMPTY_REQ) == 217);
static_assert(sizeof(API_PKT_RCLRCV_REQ) == 232);
static_assert(sizeof(API_PKT_LOGOUT_REQ) == 324);
static_assert(sizeof(API_PKT_MAKPTH_REQ) == 736);
static_assert(sizeof(API_PKT_RES) == 20);
static_assert(sizeof(API_PKT_NEGOTI_RES) == 28);
static_assert(sizeof(API_PKT_SELECT_RES) == 28);
static_assert(sizeof(API_PKT_FILINS_RES) == 588);
static_assert(sizeof(API_PKT_FILRED_RES) == 24);
static_assert(sizeof(API_PKT_FSUSED_RES) == 36);
static_assert(sizeof(API_PKT_STOP_NOTICE) == 17);
