// The kcsmv client: its Lua state with the protocol script loaded, configuration through the
// script's set-up globals, and cancellation by a count hook.
#include <cstdlib>
#include <new>
#include <string>

#include "kcsmv_internal.h"

namespace {

constexpr int kHookInstructions = 20;

// Lua's built-in search paths begin with the working folder ("./?.lua", "./?.so") and /usr/local,
// and LUA_PATH or LUA_CPATH in the environment replace them: a module planted in any of those
// places would run inside the application. So both paths are set whole, to Debian's own Lua 5.1
// folders followed by the bundle's. Set through the API rather than by running formatted Lua
// source, so that any folder name (quotes, backslashes, any length) is taken as is.
void setSearchTemplates(lua_State* lua, const char* field, const std::string& templates) {
  lua_getglobal(lua, "package");
  if (lua_istable(lua, -1)) {
    lua_pushlstring(lua, templates.data(), templates.size());
    lua_setfield(lua, -2, field);
  }
  lua_pop(lua, 1);
}

std::string moduleTemplates(const char* scriptDir, const char* shareDir) {
  std::string templates = "/usr/share/lua/5.1/?.lua;/usr/share/lua/5.1/?/init.lua";
  for (const char* folder : {scriptDir, shareDir})
    if (folder) templates += std::string(";") + folder + "/?.lua;" + folder + "/?.luac";
  return templates;
}

std::string cModuleTemplates(const char* scriptDir, const char* libDir) {
  std::string templates = KCSMV_SYSTEM_LUA_LIB_DIR "/?.so;/usr/lib/lua/5.1/?.so";
  for (const char* folder : {scriptDir, libDir})
    if (folder) templates += std::string(";") + folder + "/?.so";
  return templates;
}

// Ends the running call once a cancel has been requested. The request is used up here.
void cancelHook(lua_State* lua, lua_Debug*) {
  auto* client = static_cast<kcsmv_client_t*>(kcsmv::registeredPointer(lua, kcsmv::kClientRegistryKey));
  if (!client || client->cancel_requested.exchange(0) == 0) return;
  client->cancel_raised = true;
  luaL_where(lua, 0);
  lua_pushliteral(lua, "CANCEL: canceled");
  lua_concat(lua, 2);
  lua_error(lua);
}

bool loadScript(lua_State* lua, const char* scriptDir) {
  const char* reason = "no script folder";
  if (scriptDir) {
    std::string path = std::string(scriptDir) + "/kcsmv.lua";
    if (luaL_loadfile(lua, path.c_str()) == 0 && lua_pcall(lua, 0, 0, 0) == 0) return true;
    reason = lua_tostring(lua, -1);
  }
  kcsmv::setFatalText((std::string("UnknownError: failed initializing\n") + (reason ? reason : "")).c_str());
  return false;
}

// Pushes a configuration number, or nil when it is below the smallest meaningful value.
void pushBounded(kcsmv::ScriptCall& call, int32_t value, int32_t smallest) {
  if (value < smallest)
    call.nil();
  else
    call.integer(value);
}

}  // namespace

extern "C" {

kcsmv_client_t* kcsmv_client_open(const char* script_dir, const char* lua_share_dir,
                                  const char* lua_lib_dir) {
  auto* client = new (std::nothrow) kcsmv_client_t;
  if (!client) {
    kcsmv::setFatalText("OutOfMemory: failed allocation for client");
    return nullptr;
  }
  client->lua = luaL_newstate();
  if (!client->lua) {
    kcsmv::setFatalText("OutOfMemory: failed allocation for Lua");
    delete client;
    return nullptr;
  }
  lua_State* lua = client->lua;
  luaL_openlibs(lua);
  setSearchTemplates(lua, "path", moduleTemplates(script_dir, lua_share_dir));
  setSearchTemplates(lua, "cpath", cModuleTemplates(script_dir, lua_lib_dir));
  kcsmv::registerGlue(lua);

  if (!loadScript(lua, script_dir)) {
    kcsmv_client_close(client);
    return nullptr;
  }
  if (!kcsmv::registerPointer(lua, kcsmv::kClientRegistryKey, client)) {
    kcsmv::setFatalText("OutOfMemory: failed allocation for Lua");
    kcsmv_client_close(client);
    return nullptr;
  }
  lua_sethook(lua, cancelHook, LUA_MASKCOUNT, kHookInstructions);
  return client;
}

void kcsmv_client_close(kcsmv_client_t* client) {
  if (!client) return;
  kcsmv::unregisterPointer(client->lua, kcsmv::kClientRegistryKey, client);
  lua_close(client->lua);
  delete client;
}

int kcsmv_client_configure(kcsmv_client_t* client, const kcsmv_config_t* config) {
  if (!client || !config) return 0;
  if (config->host || config->port >= 1 || config->scheme) {
    kcsmv::ScriptCall call(client, "client_set_base_url");
    call.text(config->host);
    pushBounded(call, config->port, 1);
    if (!call.text(config->scheme).run(0)) return 0;
  }
  if (config->auth_first || config->auth_second || config->auth_key) {
    kcsmv::ScriptCall call(client, "client_set_auth");
    call.text(config->auth_first).text(config->auth_second);
    if (config->auth_key && *config->auth_key) call.text(config->auth_key);
    if (!call.run(0)) return 0;
  }
  if (config->device_first || config->device_second) {
    kcsmv::ScriptCall call(client, "client_set_device");
    if (!call.text(config->device_second).text(config->device_first).run(0)) return 0;
  }
  if (const kcsmv_socket_settings_t* socket = config->socket) {
    kcsmv::ScriptCall call(client, "client_set_socket");
    pushBounded(call, socket->values[0], 0);
    for (int i = 1; i < 4; ++i) pushBounded(call, socket->values[i], 1);
    if (!call.run(0)) return 0;
  }
  if (const kcsmv_debug_settings_t* debug = config->debug) {
    kcsmv::ScriptCall call(client, "client_set_debug");
    if (!call.boolean(debug->enabled != 0).text(debug->text).run(0)) return 0;
  }
  if (const kcsmv_retry_settings_t* retry = config->retry) {
    kcsmv::ScriptCall call(client, "client_set_retry");
    if (!call.integer(retry->first).integer(retry->second).run(0)) return 0;
  }
  if (const kcsmv_ssl_settings_t* ssl = config->ssl) {
    kcsmv::ScriptCall call(client, "client_set_ssl");
    if (!call.boolean(ssl->enabled != 0).text(ssl->ca_file).text(ssl->extra).run(0)) return 0;
  }
  return 1;
}

void kcsmv_client_cancel_api(kcsmv_client_t* client) {
  if (client) client->cancel_requested.store(1);
}

void kcsmv_client_reset_api(kcsmv_client_t* client) {
  if (client) client->cancel_requested.store(0);
}

}  // extern "C"
