/*
 * Maps packet codes and header versions to the short names that trace lines print. Both functions
 * are plain switches returning string literals, so the result is never null, needs no release and
 * stays valid for the whole run. A value without a case gets a placeholder of the same width as
 * the real names.
 */
#include "ApiPacket.h"

const char* GetCodeString(uint16_t code) {
  switch (code) {
    case API_NEGOTI_REQ:
      return "NEGOTI_REQ";
    case API_FILSEL_REQ:
      return "FILSEL_REQ";
    case API_FILINS_REQ:
      return "FILINS_REQ";
    case API_FILOPN_REQ:
      return "FILOPN_REQ";
    case API_FILCLS_REQ:
      return "FILCLS_REQ";
    case API_FILMOV_REQ:
      return "FILMOV_REQ";
    case API_FILRNM_REQ:
      return "FILRNM_REQ";
    case API_FILMTM_REQ:
      return "FILMTM_REQ";
    case API_FILRED_REQ:
      return "FILRED_REQ";
    case API_FILWRI_REQ:
      return "FILWRI_REQ";
    case API_FILDEL_REQ:
      return "FILDEL_REQ";
    case API_FILDST_REQ:
      return "FILDST_REQ";
    case API_RCLSEL_REQ:
      return "RCLSEL_REQ";
    case API_RCLDST_REQ:
      return "RCLDST_REQ";
    case API_RCLEMT_REQ:
      return "RCLEMT_REQ";
    case API_RCLRCV_REQ:
      return "RCLRCV_REQ";
    case API_FSUSED_REQ:
      return "FSUSED_REQ";
    case API_LOGOUT_REQ:
      return "LOGOUT_REQ";
    case API_RFRESH_REQ:
      return "RFRESH_REQ";
    case API_MAKPTH_REQ:
      return "MAKPTH_REQ";
    // The only request named here that has no reply name below.
    case API_LDBSET_REQ:
      return "LDBSET_REQ";
    case API_NEGOTI_RES:
      return "NEGOTI_RES";
    case API_FILSEL_RES:
      return "FILSEL_RES";
    case API_FILINS_RES:
      return "FILINS_RES";
    case API_FILOPN_RES:
      return "FILOPN_RES";
    case API_FILCLS_RES:
      return "FILCLS_RES";
    case API_FILMOV_RES:
      return "FILMOV_RES";
    case API_FILRNM_RES:
      return "FILRNM_RES";
    case API_FILMTM_RES:
      return "FILMTM_RES";
    case API_FILRED_RES:
      return "FILRED_RES";
    case API_FILWRI_RES:
      return "FILWRI_RES";
    case API_FILDEL_RES:
      return "FILDEL_RES";
    case API_FILDST_RES:
      return "FILDST_RES";
    case API_RCLSEL_RES:
      return "RCLSEL_RES";
    case API_RCLDST_RES:
      return "RCLDST_RES";
    case API_RCLEMT_RES:
      return "RCLEMT_RES";
    case API_RCLRCV_RES:
      return "RCLRCV_RES";
    case API_FSUSED_RES:
      return "FSUSED_RES";
    case API_LOGOUT_RES:
      return "LOGOUT_RES";
    case API_RFRESH_RES:
      return "RFRESH_RES";
    case API_MAKPTH_RES:
      return "MAKPTH_RES";
    default:
      // Two trailing spaces bring this to ten characters, the length of the other code names.
      // Codes that are in use can end here too: the stop notice, 0x1015, and the size update,
      // 0x00D1, have no case.
      return "UNKNOWN_  ";
  }
}

const char* GetVersionString(uint16_t version) {
  switch (version) {
    // Versions are compared in decimal; 8192 is 0x2000, whose high byte 0x20 is the second byte of
    // a command-channel packet.
    case 16:
      return "UDM";
    case 17:
      return "DRD";
    case 257:
      return "NEW";
    case 4102:
      return "UFR";
    case 8192:
      return "API";
    default:
      return "UNK";
  }
}
