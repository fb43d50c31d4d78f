// The call protocol shared by every operation: one protected call of a script global, with the
// error record reset before it and filled from what the script raised or returned.
#include <cstdlib>
#include <cstring>

#include "kcsmv_internal.h"

namespace {

constexpr char kReturnedFailure[] = "UnknownError: the script reported a failure without a reason";

// lua_cpcall hands over a single pointer, so the key and the value travel together in this struct.
// It lives on the caller's stack, which is enough as the call is synchronous.
struct Registration {
  const char* key;
  void* ptr;
};

// Runs under lua_cpcall, so that a failed allocation is reported instead of ending the process.
int storePointer(lua_State* lua) {
  auto* registration = static_cast<Registration*>(lua_touserdata(lua, 1));
  auto** slot = static_cast<void**>(lua_newuserdata(lua, sizeof(void*)));
  *slot = registration->ptr;
  lua_setfield(lua, LUA_REGISTRYINDEX, registration->key);
  return 0;
}

// The slot stays valid after the pop because the registry still refers to the userdata. An unknown
// key gives nil and so a null slot.
void** registeredSlot(lua_State* lua, const char* key) {
  lua_getfield(lua, LUA_REGISTRYINDEX, key);
  auto** slot = static_cast<void**>(lua_touserdata(lua, -1));
  lua_pop(lua, 1);
  return slot;
}

}  // namespace

namespace kcsmv {

const char kClientRegistryKey[] = "kcsmv_client_object_t";
const char kDownloadClientRegistryKey[] = "kcsmv_download_client_object_t";

bool registerPointer(lua_State* lua, const char* key, void* ptr) {
  Registration registration{key, ptr};
  return lua_cpcall(lua, storePointer, &registration) == 0;
}

void* registeredPointer(lua_State* lua, const char* key) {
  void** slot = registeredSlot(lua, key);
  return slot ? *slot : nullptr;
}

void unregisterPointer(lua_State* lua, const char* key, const void* ptr) {
  void** slot = registeredSlot(lua, key);
  // Only the current owner may clear the entry: if B has been registered over A, unregistering A
  // leaves B in place.
  if (!slot || *slot != ptr) return;
  *slot = nullptr;
  lua_pushnil(lua);
  lua_setfield(lua, LUA_REGISTRYINDEX, key);
}

// The global goes onto the stack just above base_, the arguments follow in call order, and run
// uses them up. If the global is absent, nil is pushed and run reports the failed call.
ScriptCall::ScriptCall(kcsmv_client_t* client, const char* global)
    : client_(client), lua_(client->lua), base_(lua_gettop(client->lua)) {
  setError(&client_->last_error, KCSMV_ERROR_NONE, 0, "");
  client_->cancel_raised = false;
  // A raw read: a metatable the script put on its globals cannot raise outside the protected call.
  lua_pushstring(lua_, global);
  lua_rawget(lua_, LUA_GLOBALSINDEX);
}

// Dropping everything above base_ ends the life of pointers from textAt, so results have to be
// copied before this.
ScriptCall::~ScriptCall() { lua_settop(lua_, base_); }

ScriptCall& ScriptCall::text(const char* value) {
  if (value)
    lua_pushstring(lua_, value);
  else
    lua_pushnil(lua_);
  return *this;
}

ScriptCall& ScriptCall::integer(int64_t value) {
  lua_pushinteger(lua_, static_cast<lua_Integer>(value));
  return *this;
}

ScriptCall& ScriptCall::boolean(bool value) {
  lua_pushboolean(lua_, value);
  return *this;
}

ScriptCall& ScriptCall::nil() {
  lua_pushnil(lua_);
  return *this;
}

bool ScriptCall::run(int results) {
  // The function itself is not counted: with base_ 0 and two arguments the top is 3, giving 3 - 0
  // - 1 = 2.
  int arguments = lua_gettop(lua_) - base_ - 1;
  if (lua_pcall(lua_, arguments, results, 0) == 0) return true;
  const char* message = lua_tostring(lua_, -1);
  kcsmv_error_parse_message(message ? message : "(error object is not a string)", &client_->last_error);
  // The flag outranks the type parsed from the message, whose text is kept.
  if (client_->cancel_raised) {
    client_->last_error.type = KCSMV_ERROR_CANCEL;
    client_->last_error.code = 0;
  }
  return false;
}

bool ScriptCall::okAt(int index) const { return lua_toboolean(lua_, index) != 0; }

const char* ScriptCall::textAt(int index) const { return lua_tostring(lua_, index); }

int64_t ScriptCall::integerAt(int index) const { return lua_tointeger(lua_, index); }

void ScriptCall::recordReturnedFailure(const char* text) {
  setError(&client_->last_error, KCSMV_ERROR_SCRIPT, 0, text && *text ? text : kReturnedFailure);
}

// Expects the script's two results on top of the stack, the text below the success flag. A
// reported failure still gives a record, with ok false; NULL means that memory ran out.
kcsmv_api_result_t* ScriptCall::textResult() {
  bool ok = okAt(-1);
  const char* text = textAt(-2);
  if (!ok) recordReturnedFailure(text);
  auto* result = static_cast<kcsmv_api_result_t*>(std::calloc(1, sizeof(kcsmv_api_result_t)));
  if (!result) return nullptr;
  result->kind = KCSMV_RESULT_TEXT;
  result->ok = ok;
  if (text && !(result->text = strdup(text))) {
    std::free(result);
    return nullptr;
  }
  return result;
}

}  // namespace kcsmv
