// The engine's records of the command channel's requests and replies, each a whole packet from its
// header on; the header and the codes are in CommandChannel.h. All integers are little-endian
// and every record is packed. Offsets in the comments count from the first byte of the packet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CommandChannel.h"
#include "PacketText.h"
#include "UdmPacket.h"

// Name of a code as the trace lines print it; "UNKNOWN_  " for codes without a name.
const char* GetCodeString(uint16_t code);
// Name of a header version as the trace lines print it: "UDM", "DRD", "NEW", "UFR", "API", "UNK".
const char* GetVersionString(uint16_t version);

#pragma pack(push, 1)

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

// Code 0x00D1: sets the size a file has in the listing cache. Signed over the file number and
// the size, as the file calls are.
struct API_PKT_UPDATESIZE_REQ {
  API_PKT head;
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  uint64_t size;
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
static_assert(sizeof(API_PKT_UPDATESIZE_REQ) == 232);
static_assert(sizeof(API_PKT_LOGOUT_REQ) == 324);
static_assert(sizeof(API_PKT_MAKPTH_REQ) == 736);
static_assert(sizeof(API_PKT_RES) == 20);
static_assert(sizeof(API_PKT_NEGOTI_RES) == 28);
static_assert(sizeof(API_PKT_SELECT_RES) == 28);
static_assert(sizeof(API_PKT_FILINS_RES) == 588);
static_assert(sizeof(API_PKT_FILRED_RES) == 24);
static_assert(sizeof(API_PKT_FSUSED_RES) == 36);
static_assert(sizeof(API_PKT_STOP_NOTICE) == 17);
