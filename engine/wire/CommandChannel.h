// The command channel between the client API library and the engine (TCP 127.0.0.1:30101): its
// 16-byte header, versions and codes. Every packet is the header followed by attrlen body bytes;
// integers are little-endian. The engine's request and reply records are in engine/core's
// ApiPacket.h, the caller's in the API library's public header; the listing entries both carry
// are in ListingRecords.h.
//
// Thread safety: constants and a plain record.
#pragma once

#include <cstdint>

constexpr unsigned short kEnginePort = 30101;
constexpr uint16_t kApiVersion = 0x2000;
constexpr uint16_t kApiReplyOffset = 0xE000;     // reply code = request code - 0xE000
constexpr uint16_t kApiStopNotice = 0x1015;      // sent unasked when the engine's session ends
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

#pragma pack(push, 1)

struct API_PKT {
  uint16_t version;
  uint16_t code;
  uint32_t callbackid;  // the request's sequence number, echoed by its reply; 0 in the stop notice
  uint32_t attrlen;     // body bytes after the header
  uint32_t checkcrc;    // request: version ^ code ^ callbackid ^ attrlen; reply: 0; never verified

  void SetCheck() {
    checkcrc = uint32_t{version} ^ uint32_t { code } ^ callbackid ^ attrlen;
  }
  // Fills the header of a request, check included.
  void SetRequest(uint16_t requestCode, uint32_t id, uint32_t length) {
    version = kApiVersion;
    code = requestCode;
    callbackid = id;
    attrlen = length;
    SetCheck();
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

#pragma pack(pop)

static_assert(sizeof(API_PKT) == 16);
