// The 16-byte header of the command channel to the engine (TCP 127.0.0.1:30101) and its codes.
// A packet is the header followed by attrlen body bytes; integers are little-endian.
#pragma once

#include <cstdint>

namespace ventrix_api {

constexpr uint16_t kCommandVersion = 0x2000;
constexpr uint16_t kReplyCodeOffset = 0xE000;  // reply code = request code - 0xE000
constexpr uint16_t kStopNoticeCode = 0x1015;   // sent unasked when the engine's session ends
constexpr unsigned short kEnginePort = 30101;
// The largest packet a receiver takes, header included.
constexpr uint32_t kMaxPacketSize = 66616;

enum RequestCode : uint16_t {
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
  API_MAKPTH_REQ = 0xF014,
};

#pragma pack(push, 1)
struct API_PKT {
  uint16_t version;
  uint16_t code;
  uint32_t callbackid;  // the request's sequence number, echoed by its reply; 0 in the stop notice
  uint32_t attrlen;     // body bytes after the header
  uint32_t checkcrc;    // request: version ^ code ^ callbackid ^ attrlen; never verified

  void SetCheck() {
    checkcrc = uint32_t{version} ^ uint32_t { code } ^ callbackid ^ attrlen;
  }
};
#pragma pack(pop)
static_assert(sizeof(API_PKT) == 16);

}  // namespace ventrix_api
