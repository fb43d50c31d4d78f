// The client API library: the application's only way into the transfer engine.
//
// API_ServiceLogin starts the engine in this process and connects to its command channel; every
// other call sends one request there and waits (at most 30 s) for its reply, which is copied into
// the caller's result record; API_ServiceLogout stops the engine. Calls may come from any thread:
// they are sent one at a time. Login and logout must not run at the same time as each other.
//
// Every call returns the record's `ret`: 0 on success, a negative code otherwise. Codes of this
// library: -950 not logged in, -951 null result record, -952 not connected to the engine,
// -953 the engine's command port (127.0.0.1:30101) is held by another user's program, -954 no
// memory for the request, -955 the engine has stopped (until the next login), -916 no reply
// within 30 s. On any failure the record's fields after `ret` are 0.
//
// The library speaks on the command port only to a listener of its own user: before a byte goes
// out on a new connection it looks the port's listener up in the kernel's socket table, and a
// listener of another user gets nothing, neither the login token nor a request.
//
// All records are packed and little-endian. Texts: `snack` (the login token, at most 159
// characters) and `auth` (the caller's MD5 hex signature of the call, at most 39) are 8-bit;
// names and paths are NUL-terminated UTF-16 of which at most 259 units are sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ListingRecords.h"
#include "VentrixAPIResult.h"

#define VENTRIX_API_EXPORT __attribute__((visibility("default")))

namespace ventrix_api {
class CVentrixAPI;

// Largest data block of one read or write.
constexpr std::size_t kMaxBlockSize = 65536;
// Entries a listing record can hold.
constexpr std::size_t kMaxFileEntries = 115;
constexpr std::size_t kMaxRecycleEntries = 59;

// Copies text up to its NUL, at most size - 1 bytes, and zero-fills the rest of the field.
inline void CopyTextField(char* field, std::size_t size, const char* text) {
  std::memset(field, 0, size);
  if (!text) return;
  std::memcpy(field, text, strnlen(text, size - 1));
}

// Copies at most `length` units of text, stopping at a NUL and at units - 1, and zero-fills the
// rest of the field. Returns the units copied.
inline std::size_t CopyWideField(char16_t* field, std::size_t units, const char16_t* text,
                                 std::size_t length) {
  std::memset(field, 0, units * sizeof(char16_t));
  std::size_t copied = 0;
  if (!text) return 0;
  for (; copied < length && copied + 1 < units && text[copied] != 0; ++copied) field[copied] = text[copied];
  return copied;
}
}  // namespace ventrix_api

#pragma pack(push, 1)

// The entries of the listings, UDM_FILEINFO_ITEM_NEW and UDM_FILEINFO_ITEM_DEL, are in
// ListingRecords.h.

// ---- request bodies: what follows the 16-byte header of each request ----

// The login token and the caller's signature that start every request body.
struct API_PKT_AUTH {
  char snack[160];
  char auth[40];

  void set_auth(const char* snackText, const char* authText) {
    ventrix_api::CopyTextField(snack, sizeof snack, snackText);
    ventrix_api::CopyTextField(auth, sizeof auth, authText);
  }
};

struct API_PKT_NEGOTI_REQ_DATA {
  API_PKT_AUTH auth;
  char ticket[100];
  char server_info[200];  // server addresses separated by '|'

  void set_data(const char* ticketText, const char* serverInfo) {
    ventrix_api::CopyTextField(ticket, sizeof ticket, ticketText);
    ventrix_api::CopyTextField(server_info, sizeof server_info, serverInfo);
  }
};

struct API_PKT_FILSEL_REQ_DATA {
  API_PKT_AUTH auth;
  uint8_t has_next;  // 1 when name_next is not empty
  uint8_t reserved[3];
  uint64_t p_no;
  uint32_t limit;                       // entries per page
  char16_t name_next[kWideFieldUnits];  // last entry of the previous page

  void set_data(int pageLimit, uint64_t folder, const char16_t* nameNext, std::size_t length) {
    limit = static_cast<uint32_t>(pageLimit);
    p_no = folder;
    has_next = ventrix_api::CopyWideField(name_next, kWideFieldUnits, nameNext, length) > 0;
  }
};

struct API_PKT_FILINS_REQ_DATA {
  API_PKT_AUTH auth;
  uint64_t p_no;
  char16_t name[kWideFieldUnits];
  uint32_t type;  // 1 folder, 2 file
};

struct API_PKT_FILOPN_REQ_DATA {
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  uint32_t write_mode;  // 0 read, 1 write
  uint64_t file_size;
};

struct API_PKT_FILCLS_REQ_DATA {
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  uint32_t up_ok_flag;  // 1: the upload is complete
};

struct API_PKT_FILMOV_REQ_DATA {
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  uint64_t p_no;  // the new parent folder
};

struct API_PKT_FILRNM_REQ_DATA {
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  char16_t name[kWideFieldUnits];
};

struct API_PKT_FILMTM_REQ_DATA {
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  uint32_t modify_tm;  // seconds since 1970
};

// A read request; a write request is the same followed by its data bytes (at most 65,536, while
// block_size is sent as the caller gave it).
struct API_PKT_FILRED_REQ_DATA {
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  int64_t pos;
  uint32_t block_size;
};
using API_PKT_FILWRI_REQ_DATA = API_PKT_FILRED_REQ_DATA;

struct API_PKT_FILDEL_REQ_DATA {
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  char16_t full_path[kWideFieldUnits];  // kept by the recycle bin
};

struct API_PKT_FILDST_REQ_DATA {
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
};
using API_PKT_RCLDST_REQ_DATA = API_PKT_FILDST_REQ_DATA;

struct API_PKT_RCLSEL_REQ_DATA {
  API_PKT_AUTH auth;
  uint8_t has_next;  // 1 when usr_fileno_next is not 0
  uint8_t reserved[3];
  uint32_t limit;
  uint64_t usr_fileno_next;  // last entry of the previous page
};

// A request without fields of its own.
struct API_PKT_EMPTY_REQ_DATA {
  API_PKT_AUTH auth;
  uint8_t zero;
};
using API_PKT_RCLEMT_REQ_DATA = API_PKT_EMPTY_REQ_DATA;
using API_PKT_FSUSED_REQ_DATA = API_PKT_EMPTY_REQ_DATA;

struct API_PKT_RCLRCV_REQ_DATA {
  API_PKT_AUTH auth;
  uint64_t usr_fileno;
  uint64_t p_no;  // the folder to restore into
};

struct API_PKT_LOGOUT_REQ_DATA {
  API_PKT_AUTH auth;
  char ticket[100];
  uint32_t type;    // sent as 0
  uint32_t status;  // sent as 0
};

struct API_PKT_MAKPTH_REQ_DATA {
  API_PKT_AUTH auth;
  char16_t recover_path[kWideFieldUnits];
};

// ---- result records ----

// The record of every call that returns nothing but its result.
struct API_PKT_RES_DATA {
  int32_t ret;
};
using API_PKT_FILOPN_RES_DATA = API_PKT_RES_DATA;
using API_PKT_FILCLS_RES_DATA = API_PKT_RES_DATA;
using API_PKT_FILMOV_RES_DATA = API_PKT_RES_DATA;
using API_PKT_FILRNM_RES_DATA = API_PKT_RES_DATA;
using API_PKT_FILMTM_RES_DATA = API_PKT_RES_DATA;
using API_PKT_FILWRI_RES_DATA = API_PKT_RES_DATA;
using API_PKT_FILDEL_RES_DATA = API_PKT_RES_DATA;
using API_PKT_FILDST_RES_DATA = API_PKT_RES_DATA;
using API_PKT_RCLDST_RES_DATA = API_PKT_RES_DATA;
using API_PKT_RCLEMT_RES_DATA = API_PKT_RES_DATA;
using API_PKT_RCLRCV_RES_DATA = API_PKT_RES_DATA;
using API_PKT_LOGOUT_RES_DATA = API_PKT_RES_DATA;

struct API_PKT_NEGOTI_RES_DATA {
  int32_t ret;
  uint64_t p_no;  // the user's root folder
};
using API_PKT_MAKPTH_RES_DATA = API_PKT_NEGOTI_RES_DATA;  // p_no: the folder found or made

struct API_PKT_FILSEL_RES_DATA {
  int32_t ret;
  int32_t count;  // entries filled
  int32_t more;   // 1: further entries follow this page
  UDM_FILEINFO_ITEM_NEW item[ventrix_api::kMaxFileEntries];
};

struct API_PKT_FILINS_RES_DATA {
  int32_t ret;
  UDM_FILEINFO_ITEM_NEW item;  // the new entry
};

struct API_PKT_FILRED_RES_DATA {
  int32_t ret;
  uint32_t data_size;
  uint8_t data[ventrix_api::kMaxBlockSize];
};

struct API_PKT_RCLSEL_RES_DATA {
  int32_t ret;
  int32_t count;
  int32_t more;
  UDM_FILEINFO_ITEM_DEL item[ventrix_api::kMaxRecycleEntries];
};

struct API_PKT_FSUSED_RES_DATA {
  int32_t ret;
  uint64_t used_size;  // bytes
  uint64_t capa_size;  // bytes
};

#pragma pack(pop)

static_assert(sizeof(API_PKT_AUTH) == 200);
static_assert(sizeof(API_PKT_NEGOTI_REQ_DATA) == 500);
static_assert(sizeof(API_PKT_FILSEL_REQ_DATA) == 736);
static_assert(sizeof(API_PKT_FILINS_REQ_DATA) == 732);
static_assert(sizeof(API_PKT_FILOPN_REQ_DATA) == 220);
static_assert(sizeof(API_PKT_FILCLS_REQ_DATA) == 212);
static_assert(sizeof(API_PKT_FILMOV_REQ_DATA) == 216);
static_assert(sizeof(API_PKT_FILRNM_REQ_DATA) == 728);
static_assert(sizeof(API_PKT_FILMTM_REQ_DATA) == 212);
static_assert(sizeof(API_PKT_FILRED_REQ_DATA) == 220);
static_assert(sizeof(API_PKT_FILDEL_REQ_DATA) == 728);
static_assert(sizeof(API_PKT_FILDST_REQ_DATA) == 208);
static_assert(sizeof(API_PKT_RCLSEL_REQ_DATA) == 216);
static_assert(sizeof(API_PKT_EMPTY_REQ_DATA) == 201);
static_assert(sizeof(API_PKT_RCLRCV_REQ_DATA) == 216);
static_assert(sizeof(API_PKT_LOGOUT_REQ_DATA) == 308);
static_assert(sizeof(API_PKT_MAKPTH_REQ_DATA) == 720);
static_assert(sizeof(API_PKT_RES_DATA) == 4);
static_assert(sizeof(API_PKT_NEGOTI_RES_DATA) == 12);
static_assert(sizeof(API_PKT_FILSEL_RES_DATA) == 65332);
static_assert(sizeof(API_PKT_FILINS_RES_DATA) == 572);
static_assert(sizeof(API_PKT_FILRED_RES_DATA) == 65544);
static_assert(sizeof(API_PKT_RCLSEL_RES_DATA) == 64440);
static_assert(sizeof(API_PKT_FSUSED_RES_DATA) == 20);

extern "C" {

// 1 from the moment this library starts the engine until it stops it, else 0.
VENTRIX_API_EXPORT extern int g_dll;
// The one API object, null when none exists.
VENTRIX_API_EXPORT extern ventrix_api::CVentrixAPI* g_pVentrixAPI;

VENTRIX_API_EXPORT int API_ServiceLogin(const char* snack, const char* auth, const char* ticket,
                                        const char* server_info, API_PKT_NEGOTI_RES_DATA* result);
VENTRIX_API_EXPORT int API_FileSelect(const char* snack, const char* auth, uint64_t p_no, int limit,
                                      const char16_t* name_next, API_PKT_FILSEL_RES_DATA* result);
VENTRIX_API_EXPORT int API_FileInsert(const char* snack, const char* auth, uint64_t p_no,
                                      const char16_t* name, int type, API_PKT_FILINS_RES_DATA* result);
VENTRIX_API_EXPORT int API_FileOpen(const char* snack, const char* auth, uint64_t usr_fileno, int write_mode,
                                    uint64_t file_size, API_PKT_FILOPN_RES_DATA* result);
VENTRIX_API_EXPORT int API_FileClose(const char* snack, const char* auth, uint64_t usr_fileno, int up_ok_flag,
                                     API_PKT_FILCLS_RES_DATA* result);
VENTRIX_API_EXPORT int API_FileMove(const char* snack, const char* auth, uint64_t usr_fileno, uint64_t p_no,
                                    API_PKT_FILMOV_RES_DATA* result);
VENTRIX_API_EXPORT int API_FileRename(const char* snack, const char* auth, uint64_t usr_fileno,
                                      const char16_t* name, API_PKT_FILRNM_RES_DATA* result);
VENTRIX_API_EXPORT int API_SetModifyTime(const char* snack, const char* auth, uint64_t usr_fileno,
                                         int modify_tm, API_PKT_FILMTM_RES_DATA* result);
VENTRIX_API_EXPORT int API_FileRead(const char* snack, const char* auth, uint64_t usr_fileno, int64_t pos,
                                    unsigned int block_size, API_PKT_FILRED_RES_DATA* result);
VENTRIX_API_EXPORT int API_FileWrite(const char* snack, const char* auth, uint64_t usr_fileno, int64_t pos,
                                     unsigned int block_size, const unsigned char* data,
                                     API_PKT_FILWRI_RES_DATA* result);
VENTRIX_API_EXPORT int API_FileDelete(const char* snack, const char* auth, uint64_t usr_fileno,
                                      const char16_t* full_path, API_PKT_FILDEL_RES_DATA* result);
VENTRIX_API_EXPORT int API_FileDestroy(const char* snack, const char* auth, uint64_t usr_fileno,
                                       API_PKT_FILDST_RES_DATA* result);
VENTRIX_API_EXPORT int API_RecycleBinSelect(const char* snack, const char* auth, int limit,
                                            uint64_t usr_fileno_next, API_PKT_RCLSEL_RES_DATA* result);
VENTRIX_API_EXPORT int API_RecycleBinDestroy(const char* snack, const char* auth, uint64_t usr_fileno,
                                             API_PKT_RCLDST_RES_DATA* result);
VENTRIX_API_EXPORT int API_RecycleBinEmpty(const char* snack, const char* auth,
                                           API_PKT_RCLEMT_RES_DATA* result);
VENTRIX_API_EXPORT int API_RecycleBinRecover(const char* snack, const char* auth, uint64_t usr_fileno,
                                             uint64_t p_no, API_PKT_RCLRCV_RES_DATA* result);
VENTRIX_API_EXPORT int API_GetUsedCapa(const char* snack, const char* auth, API_PKT_FSUSED_RES_DATA* result);
VENTRIX_API_EXPORT int API_ServiceLogout(const char* snack, const char* auth, const char* ticket,
                                         API_PKT_LOGOUT_RES_DATA* result);
VENTRIX_API_EXPORT int API_MakeRecoverPath(const char* snack, const char* auth, const char16_t* recover_path,
                                           API_PKT_MAKPTH_RES_DATA* result);

// Starts the engine once and creates (or reuses) the API object and its connection: 0, a
// negative engine start result, -953 when the engine could not start or connect because another
// user's program holds its port, or -952 when the connection did not come up within 5 s.
VENTRIX_API_EXPORT int API_Init();
// keep 0: stops and deletes the API object. In any case stops the engine if it runs.
VENTRIX_API_EXPORT void API_Release(int keep);
// Start and stop the engine alone; not used by the application.
VENTRIX_API_EXPORT int LoadEngine();
VENTRIX_API_EXPORT void UnloadEngine();
// -951 for a null record, -950 (also stored in the record's ret) when not logged in, else 0.
VENTRIX_API_EXPORT int CheckException(char* result);
}
