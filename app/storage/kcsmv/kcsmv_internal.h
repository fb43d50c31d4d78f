// Shared between the kcsmv sources: the client object, the script call protocol, the error
// record helpers and the Lua registry slots through which the script's callbacks find their
// C objects.
#pragma once

#include <lua.hpp>

#include <atomic>
#include <cstdint>

#include "kcsmv_client.h"
#include "kcsmv_transfer.h"

struct kcsmv_client {
  lua_State* lua = nullptr;
  kcsmv_error_t last_error{};
  // Written by kcsmv_client_cancel_api from any thread, consumed by the count hook.
  std::atomic<int> cancel_requested{0};
  // Set by the hook when it ended the running call, so that the error reads as a cancel
  // whatever message finally reaches the protected call.
  bool cancel_raised = false;
};

namespace kcsmv {

extern const char kClientRegistryKey[];
extern const char kDownloadClientRegistryKey[];

void setError(kcsmv_error_t* error, int32_t type, int32_t code, const char* message);
void setLocalError(kcsmv_client_t* client, const char* message);
void setFatalText(const char* text);

// A full userdata holding ptr, stored in the registry under key. False when Lua ran out of memory.
bool registerPointer(lua_State* lua, const char* key, void* ptr);
// The pointer stored under key, or nullptr when there is none or it was cleared.
void* registeredPointer(lua_State* lua, const char* key);
// Clears the slot and removes the entry, but only while it still holds ptr.
void unregisterPointer(lua_State* lua, const char* key, const void* ptr);

using ChecksumText = char[9];
using ContentRangeText = char[64];
void formatChecksum(uint32_t crc, ChecksumText text);
void formatContentRange(uint64_t first, uint64_t last, uint64_t total, ContentRangeText text);

// A malloc'd copy of text (NULL for NULL); false when text was given but could not be copied.
bool copyText(const char* text, char** copy);

// done bytes of total; remaining never goes below 0, and finished holds once done reaches total.
void fillProgress(kcsmv_progress_t* progress, uint64_t done, uint64_t total);

// A returned count taken as a byte count: negative values count as 0.
inline uint64_t byteCount(int64_t value) { return value > 0 ? static_cast<uint64_t>(value) : 0; }

void registerGlue(lua_State* lua);
// Counts a piece of the download about to be written; false, counting nothing, when it would
// take the download past its total size.
bool countDownloadedBytes(kcsmv_download_client_t* dc, uint64_t count);
uint64_t downloadTotalSize(const kcsmv_download_client_t* dc);

// The progress of a transfer client: 0 opened, 1 begun, 2 stepping.
enum TransferState : int32_t { kOpened = 0, kBegun = 1, kStepping = 2 };

// One protected call of a global function of the script. Construction resets the client's error
// record and pushes the function; the argument methods push in order; run() makes the call.
// The destructor restores the Lua stack as it was.
class ScriptCall {
 public:
  ScriptCall(kcsmv_client_t* client, const char* global);
  ~ScriptCall();
  ScriptCall(const ScriptCall&) = delete;
  ScriptCall& operator=(const ScriptCall&) = delete;

  ScriptCall& text(const char* value);  // nil for NULL
  ScriptCall& integer(int64_t value);
  ScriptCall& boolean(bool value);
  ScriptCall& nil();

  // True on a normal return with `results` values on the stack; false when the script raised an
  // error, which is then recorded as the client's last error.
  bool run(int results);

  // Results counted from the top: -1 is the last.
  bool okAt(int index) const;
  const char* textAt(int index) const;
  int64_t integerAt(int index) const;

  // Records a failure the script returned without raising one: type KCSMV_ERROR_SCRIPT.
  void recordReturnedFailure(const char* text);

  // The usual (text, ok) results as a new text result; a returned failure is recorded.
  kcsmv_api_result_t* textResult();

 private:
  kcsmv_client_t* client_;
  lua_State* lua_;
  int base_;
};

}  // namespace kcsmv
