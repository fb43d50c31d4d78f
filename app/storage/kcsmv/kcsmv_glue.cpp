// The table "glue": C functions the protocol script calls back for checksums, content ranges and
// download progress. They run inside the script's protected calls, so they hold no C++ objects
// that a Lua error would skip the destructors of.
#include "kcsmv_internal.h"
#include "kcsmv_param.h"

#include <cstdint>

namespace {

// glue.checksum(data, length, previous) -> "%08x", crc. The length is capped at the data given.
int checksum(lua_State* lua) {
  size_t available = 0;
  const char* data = lua_tolstring(lua, 1, &available);
  lua_Integer requested = lua_tointeger(lua, 2);
  auto previous = static_cast<uint32_t>(lua_tointeger(lua, 3));
  size_t length = requested <= 0 ? 0 : static_cast<size_t>(requested);
  if (!data || length > available) length = data ? available : 0;
  uint32_t crc = kcsmv_param_calc_chksum(reinterpret_cast<const unsigned char*>(data), length, previous);
  lua_settop(lua, 0);
  kcsmv::ChecksumText text;
  kcsmv::formatChecksum(crc, text);
  lua_pushstring(lua, text);
  lua_pushinteger(lua, static_cast<lua_Integer>(crc));
  return 2;
}

uint64_t unsignedArgument(lua_State* lua, int index) {
  lua_Number value = lua_tonumber(lua, index);
  if (!(value > 0)) return 0;
  return value < 18446744073709551616.0 ? static_cast<uint64_t>(value) : UINT64_MAX;
}

// glue.contentrange(first, last, total) -> "first-last/total".
int contentrange(lua_State* lua) {
  kcsmv::ContentRangeText text;
  kcsmv::formatContentRange(unsignedArgument(lua, 1), unsignedArgument(lua, 2), unsignedArgument(lua, 3),
                            text);
  lua_settop(lua, 0);
  lua_pushstring(lua, text);
  return 1;
}

// glue.on_downloaded_step(count) -> true, or false and the total size: counts a piece of the
// download in progress before the script writes it, unless it would take the download past the
// total size the caller gave; the script then writes nothing more. True when no download client
// is registered (the single-call download, which has no size to keep to).
int onDownloadedStep(lua_State* lua) {
  uint64_t count = unsignedArgument(lua, 1);
  lua_settop(lua, 0);
  auto* dc =
      static_cast<kcsmv_download_client_t*>(kcsmv::registeredPointer(lua, kcsmv::kDownloadClientRegistryKey));
  if (!dc || kcsmv::countDownloadedBytes(dc, count)) {
    lua_pushboolean(lua, 1);
    return 1;
  }
  lua_pushboolean(lua, 0);
  lua_pushnumber(lua, static_cast<lua_Number>(kcsmv::downloadTotalSize(dc)));
  return 2;
}

const luaL_Reg kGlue[] = {
    {"checksum", checksum},
    {"contentrange", contentrange},
    {"on_downloaded_step", onDownloadedStep},
    {nullptr, nullptr},
};

}  // namespace

namespace kcsmv {

void registerGlue(lua_State* lua) {
  luaL_register(lua, "glue", kGlue);
  lua_pop(lua, 1);
}

}  // namespace kcsmv
