// The entries of the listings, as the engine keeps them and as the command channel and the
// client API library hand them on: packed and little-endian. Shared by the engine, the API
// library and its public header, so that the two ends of the channel cannot read them apart.
//
// Thread safety: plain records.
#pragma once

#include <cstddef>
#include <cstdint>

// Code units of every UTF-16 name and path field; the text itself holds at most 259.
constexpr std::size_t kWideFieldUnits = 260;

#pragma pack(push, 1)

// One folder entry (568 bytes).
struct UDM_FILEINFO_ITEM_NEW {
  int32_t type;  // 1 folder, 2 file
  uint64_t usr_fileno;
  uint64_t p_no;  // the parent folder
  uint64_t size;
  uint32_t reserved1;  // carried as the server sends it
  uint32_t modify_tm;  // seconds since 1970
  uint32_t second_tm;  // a modification-time update writes the same value here
  int32_t up_ok_flag;  // 1 when the upload completed, 0 for an upload that never finished
  uint32_t reserved2;  // carried as the server sends it
  char16_t name[kWideFieldUnits];
};

// One recycle-bin entry (1,092 bytes).
struct UDM_FILEINFO_ITEM_DEL {
  int32_t type;
  uint64_t usr_fileno;
  uint64_t p_no;
  uint64_t size;
  uint32_t reserved1;
  uint32_t modify_tm;
  uint32_t second_tm;
  int32_t delete_tm;  // seconds since 1970
  int32_t up_ok_flag;
  uint32_t reserved2;
  char16_t name[kWideFieldUnits];
  char16_t full_path[kWideFieldUnits];  // the entry's cloud path before its deletion
};

#pragma pack(pop)

static_assert(sizeof(UDM_FILEINFO_ITEM_NEW) == 568);
static_assert(sizeof(UDM_FILEINFO_ITEM_DEL) == 1092);
