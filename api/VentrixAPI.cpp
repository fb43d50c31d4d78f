// The exported calls of libVentrixAPI: each writes a request line to the library's log, checks
// its record and the login, relays the call to the API object and writes a result line.
#include "VentrixAPI.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "CSysLog.h"
#include "CVentrixAPI.h"
#include "EngineEntry.h"
#include "EngineResult.h"
#include "ListenerOwner.h"
#include "Utf16.h"

using ventrix_api::CVentrixAPI;

// 1 from the moment StartEngine tries to start the engine until StopEngine has stopped it,
// otherwise 0. StartEngine acts only on 0 and StopEngine only on 1, so another value would turn
// both into no-ops.
int g_dll = 0;
// The API object of the current session, owned by this library: made in API_Init and deleted there
// or in API_Release. While it is null, calls other than the login answer kNotLoggedIn.
CVentrixAPI* g_pVentrixAPI = nullptr;

namespace {

// Serialises the engine's start and stop and the changes of g_dll: the stop notice stops the
// engine from the connection's receive thread while a login may be starting it on another.
// g_dll is written atomically, so that any thread may read it.
std::mutex g_engineMutex;

// Writers hold g_engineMutex; the atomic store is for readers that do not.
void SetDll(int value) { std::atomic_ref<int>(g_dll).store(value); }

// Loads the pointer atomically but does not keep the object alive.
CVentrixAPI* LoadApi() { return std::atomic_ref<CVentrixAPI*>(g_pVentrixAPI).load(); }
// Only replaces the pointer. Whoever replaces it must delete the old object, as API_Init and
// API_Release do.
void StoreApi(CVentrixAPI* api) { std::atomic_ref<CVentrixAPI*>(g_pVentrixAPI).store(api); }

// Returns 0 when the engine was started or g_dll was already set, else EngineStart's negative
// code. After a failure g_dll is still 1, so a further call returns 0 without trying again until
// StopEngine has run.
int StartEngine() {
  std::lock_guard<std::mutex> lock(g_engineMutex);
  if (g_dll != 0) return 0;
  // g_dll stays 1 after a failed start, so that the caller's release stops what came up.
  SetDll(1);
  const int started = EngineStart();
  return started < 0 ? started : 0;
}

// Does nothing unless g_dll is 1, so repeated releases reach EngineStop once per start. The lock
// is held throughout, so a login on another thread waits for the stop to finish and then starts
// the engine anew.
void StopEngine() {
  std::lock_guard<std::mutex> lock(g_engineMutex);
  if (g_dll != 1) return;
  EngineStop();
  SetDll(0);
}

// Whether the engine's command port is held by a listener of another user, which also keeps the
// engine from listening there.
bool PortOfAnotherUser() {
  sockaddr_in port{};
  port.sin_family = AF_INET;
  port.sin_port = htons(kEnginePort);
  port.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ListenerOwner::HeldByAnotherUser(port);
}

// Passing a null pointer for %s is undefined, so an absent text is logged as an empty one.
const char* Text(const char* text) { return text ? text : ""; }

// The log formats use %llu, which takes unsigned long long, while uint64_t may be unsigned long.
// The conversion makes the variadic argument match the format.
unsigned long long Number(uint64_t value) { return value; }

// Units before the terminator, at most kWideFieldUnits - 1, so that the request field keeps room
// for its own. The bound also ends the scan of a text without a terminator. Null gives 0.
std::size_t WideLength(const char16_t* text) {
  std::size_t length = 0;
  while (text && length + 1 < kWideFieldUnits && text[length] != 0) ++length;
  return length;
}

// A wide text as the log prints it: UTF-8, " " when absent.
std::string Printable(const char16_t* text) {
  // An absent text is logged as one space and an empty one as nothing, so the two differ in the
  // log. WideLength applies the same limit as for the request, so the line shows the text at the
  // length that is passed on.
  if (!text) return " ";
  std::string out;
  std::string error;
  // The conversion's outcome is not examined: the line gets whatever out holds, and a name that
  // cannot be converted does not fail the call.
  utf16::ToUtf8(std::u16string(text, WideLength(text)), out, error);
  return out;
}

// EngineResult::kNullRecord, or EngineResult::kNotLoggedIn (the record then that code and zeros), or 0 with
// the API object.
int CheckRecord(char* result, std::size_t recordSize, CVentrixAPI*& api) {
  // The record is checked before the login, so a null record gives kNullRecord even when nobody is
  // logged in. On success the record is left untouched for the API object to fill.
  api = LoadApi();
  int code = 0;
  if (!result) {
    code = EngineResult::kNullRecord;
  } else if (!api) {
    code = EngineResult::kNotLoggedIn;
    // Cleared first and then given the code, since the other order would wipe ret. This relies on
    // ret being the first four bytes of the record and on recordSize being at least that.
    std::memset(result, 0, recordSize);
    std::memcpy(result, &code, sizeof code);
  }
  // Refusals are logged under this one name, so in the log they follow the request line of the
  // call that was refused.
  if (code != 0) WriteEncodedLog("[%21s][RES][ret=%d][p_no=%llu]", "CheckException", code, 0ULL);
  return code;
}

// The steps every call shares after its request line: the record and login check, the call, and
// its result line.
template <typename Record, typename Call, typename LogResult>
int Relay(Record* result, Call call, LogResult logResult) {
  // Because the check comes first, the lambdas of the exported calls may use result without
  // testing it for null.
  CVentrixAPI* api = nullptr;
  const int check = CheckRecord(reinterpret_cast<char*>(result), sizeof(Record), api);
  // CheckRecord has already written the result line for this case.
  if (check != 0) return check;
  // Login and logout may delete the API object inside this call, through API_Release(0). Nothing
  // after it may use api, which is why logResult gets only ret and reads the rest from the
  // caller's record.
  const int ret = call(*api);
  logResult(ret);
  return ret;
}

// The result line of the calls that return nothing but ret.
auto RetLine(const char* name) {
  // The lambda keeps the pointer and not a copy of the text, so name must outlive the call; the
  // callers pass string literals.
  return [name](int ret) { WriteEncodedLog("[%21s][RES][ret=%d]", name, ret); };
}

}  // namespace

extern "C" {

// Brings up the engine and then the API object, and returns 0 or an error code. After a negative
// result the caller has to call API_Release(0), as API_ServiceLogin does, to stop what came up and
// to reset g_dll.
int API_Init() {
  const int started = StartEngine();
  // A port held by another user also makes the engine's start fail, so that cause is looked up
  // only after a failure and reported in place of the engine's code.
  if (started < 0) return PortOfAnotherUser() ? ventrix_api::kPortOfAnotherUser : started;
  CVentrixAPI* api = LoadApi();
  // A second login reuses the running object. An object whose engine has stopped cannot be used
  // again and is replaced below.
  if (api && !api->IsEngineStopped()) return 0;
  // The global pointer is cleared before the object is deleted, so that LoadApi does not return a
  // deleted object. With no old object both steps have no effect.
  StoreApi(nullptr);
  delete api;

  // The callback must pass a non-zero keep: with 0 the object would stop and delete itself from
  // its own receive thread. The engine is stopped, the object stays, and the next API_Init finds
  // IsEngineStopped true and replaces it.
  api = new (std::nothrow) CVentrixAPI([] { API_Release(1); });
  if (!api) return EngineResult::kNoMemory;
  // Stored before Start, so that a release after a failed start finds the object and deletes it.
  StoreApi(api);
  return api->Start();
}

// With keep 0 the session ends and the engine stops; with another value only the engine stops and
// the API object remains. A repeated call finds no object and g_dll at 0 and changes nothing.
void API_Release(int keep) {
  if (keep == 0) {
    if (CVentrixAPI* api = LoadApi()) {
      // The object is stopped while the engine still runs. g_engineMutex is not held here, as the
      // stop callback takes it on the receive thread.
      api->Stop();
      StoreApi(nullptr);
      delete api;
    }
  }
  // Reached for every value of keep.
  StopEngine();
}

// Starts the engine without an API object, so the file calls still answer kNotLoggedIn until a
// login.
int LoadEngine() { return StartEngine(); }

// Same effect as API_Release with a non-zero keep: an existing API object stays.
void UnloadEngine() { StopEngine(); }

// Lets a caller ask whether a call would pass the record and login check. A result of 0 leaves the
// record as it was.
int CheckException(char* result) {
  CVentrixAPI* api = nullptr;
  // The record's size is not known here: only its ret is written.
  return CheckRecord(result, result ? sizeof(int32_t) : 0, api);
}

// The one file service call that creates the session itself; the others require it. It therefore
// runs API_Init before the shared steps in Relay.
int API_ServiceLogin(const char* snack, const char* auth, const char* ticket, const char* server_info,
                     API_PKT_NEGOTI_RES_DATA* result) {
  // Tested ahead of API_Init, so a null record starts no engine and writes no log line.
  if (!result) return EngineResult::kNullRecord;
  const int init = API_Init();
  if (init < 0) {
    // Only ret and p_no are filled in when the start fails; other bytes of the record keep the
    // caller's values.
    result->ret = init;
    result->p_no = 0;
    // Undoes a partial start: it deletes an object whose Start failed and resets g_dll, so that
    // the next login begins afresh.
    API_Release(0);
    WriteEncodedLog("[%21s][RES][ret=%d][p_no=%llu]", "API_Init", init, 0ULL);
    return init;
  }
  WriteEncodedLog("[%21s][REQ][auth=%s][ticket=%s,server_info=%s]", "API_ServiceLogin", Text(auth),
                  Text(ticket), Text(server_info));
  return Relay(
      result,
      [&](CVentrixAPI& api) {
        const int ret = api.API_ServiceLogin(snack, auth, ticket, server_info, result);
        // Without reachable servers the whole session is taken down, engine included. After other
        // errors the object and the engine stay, and a new attempt goes through API_Init without a
        // restart.
        if (ret == EngineResult::kServersUnreachable) API_Release(0);
        return ret;
      },
      [&](int ret) {
        // p_no is read from the caller's record, which is still there when the API object has been
        // released.
        WriteEncodedLog("[%21s][RES][ret=%d][p_no=%llu]", "API_ServiceLogin", ret, Number(result->p_no));
      });
}

int API_FileSelect(const char* snack, const char* auth, uint64_t p_no, int limit, const char16_t* name_next,
                   API_PKT_FILSEL_RES_DATA* result) {
  // Written before the login check, so refused calls appear in the log as well. The temporary
  // string from Printable lives until the end of this statement, long enough for its c_str().
  WriteEncodedLog("[%21s][REQ][auth=%s][p_no=%llu,limit=%d,name_next=%s]", "API_FileSelect", Text(auth),
                  Number(p_no), limit, Printable(name_next).c_str());
  return Relay(
      result,
      [&](CVentrixAPI& api) {
        // The length is passed along with the text; a null name_next gives 0, which stands for the
        // first page.
        return api.API_FileSelect(snack, auth, p_no, limit, name_next, WideLength(name_next), result);
      },
      [&](int ret) {
        WriteEncodedLog("[%21s][RES][ret=%d][count=%d,more=%d]", "API_FileSelect", ret, result->count,
                        result->more);
      });
}

int API_FileInsert(const char* snack, const char* auth, uint64_t p_no, const char16_t* name, int type,
                   API_PKT_FILINS_RES_DATA* result) {
  // Converted once, as both the request line and the result line print it.
  const std::string printableName = Printable(name);
  WriteEncodedLog("[%21s][REQ][auth=%s][p_no=%llu,name=%s,type=%d]", "API_FileInsert", Text(auth),
                  Number(p_no), printableName.c_str(), type);
  return Relay(
      result,
      [&](CVentrixAPI& api) {
        return api.API_FileInsert(snack, auth, p_no, name, WideLength(name), type, result);
      },
      [&](int ret) {
        // p_no, name and type are those of the request; only usr_fileno and up_ok_flag come from
        // the record.
        WriteEncodedLog("[%21s][RES][ret=%d][p_no=%llu,name=%s,type=%d,usr_fileno=%llu,up_ok_flag=%d]",
                        "API_FileInsert", ret, Number(p_no), printableName.c_str(), type,
                        Number(result->item.usr_fileno), result->item.up_ok_flag);
      });
}

int API_FileOpen(const char* snack, const char* auth, uint64_t usr_fileno, int write_mode, uint64_t file_size,
                 API_PKT_FILOPN_RES_DATA* result) {
  WriteEncodedLog("[%21s][REQ][auth=%s][usr_fileno=%llu,write_mode=%d,file_size=%llu]", "API_FileOpen",
                  Text(auth), Number(usr_fileno), write_mode, Number(file_size));
  // The pattern of the calls that return only ret: the lambda forwards the arguments and RetLine
  // writes the result.
  return Relay(
      result,
      [&](CVentrixAPI& api) {
        return api.API_FileOpen(snack, auth, usr_fileno, write_mode, file_size, result);
      },
      RetLine("API_FileOpen"));
}

int API_FileClose(const char* snack, const char* auth, uint64_t usr_fileno, int up_ok_flag,
                  API_PKT_FILCLS_RES_DATA* result) {
  WriteEncodedLog("[%21s][REQ][auth=%s][usr_fileno=%llu,up_ok_flag=%d]", "API_FileClose", Text(auth),
                  Number(usr_fileno), up_ok_flag);
  return Relay(
      result,
      [&](CVentrixAPI& api) { return api.API_FileClose(snack, auth, usr_fileno, up_ok_flag, result); },
      RetLine("API_FileClose"));
}

int API_FileMove(const char* snack, const char* auth, uint64_t usr_fileno, uint64_t p_no,
                 API_PKT_FILMOV_RES_DATA* result) {
  WriteEncodedLog("[%21s][REQ][auth=%s][usr_fileno=%llu,p_no=%llu]", "API_FileMove", Text(auth),
                  Number(usr_fileno), Number(p_no));
  return Relay(
      result, [&](CVentrixAPI& api) { return api.API_FileMove(snack, auth, usr_fileno, p_no, result); },
      RetLine("API_FileMove"));
}

int API_FileRename(const char* snack, const char* auth, uint64_t usr_fileno, const char16_t* name,
                   API_PKT_FILRNM_RES_DATA* result) {
  WriteEncodedLog("[%21s][REQ][auth=%s][usr_fileno=%llu,name=%s]", "API_FileRename", Text(auth),
                  Number(usr_fileno), Printable(name).c_str());
  return Relay(
      result,
      [&](CVentrixAPI& api) {
        return api.API_FileRename(snack, auth, usr_fileno, name, WideLength(name), result);
      },
      RetLine("API_FileRename"));
}

int API_SetModifyTime(const char* snack, const char* auth, uint64_t usr_fileno, int modify_tm,
                      API_PKT_FILMTM_RES_DATA* result) {
  WriteEncodedLog("[%21s][REQ][auth=%s][usr_fileno=%llu,modify_tm=%d]", "API_SetModifyTime", Text(auth),
                  Number(usr_fileno), modify_tm);
  return Relay(
      result,
      [&](CVentrixAPI& api) { return api.API_SetModifyTime(snack, auth, usr_fileno, modify_tm, result); },
      RetLine("API_SetModifyTime"));
}

int API_FileRead(const char* snack, const char* auth, uint64_t usr_fileno, int64_t pos,
                 unsigned int block_size, API_PKT_FILRED_RES_DATA* result) {
  // pos is signed and cast to long long to match %lld.
  WriteEncodedLog("[%21s][REQ][auth=%s][usr_fileno=%llu,pos=%lld,block_size=%u]", "API_FileRead", Text(auth),
                  Number(usr_fileno), static_cast<long long>(pos), block_size);
  return Relay(
      result,
      [&](CVentrixAPI& api) { return api.API_FileRead(snack, auth, usr_fileno, pos, block_size, result); },
      [&](int ret) {
        // data_size is the number of bytes really received, which may be less than block_size.
        WriteEncodedLog("[%21s][RES][ret=%d][data_size=%u]", "API_FileRead", ret, result->data_size);
      });
}

int API_FileWrite(const char* snack, const char* auth, uint64_t usr_fileno, int64_t pos,
                  unsigned int block_size, const unsigned char* data, API_PKT_FILWRI_RES_DATA* result) {
  // Position and size are logged, the data itself is not.
  WriteEncodedLog("[%21s][REQ][auth=%s][usr_fileno=%llu,pos=%lld,block_size=%u]", "API_FileWrite", Text(auth),
                  Number(usr_fileno), static_cast<long long>(pos), block_size);
  return Relay(
      result,
      [&](CVentrixAPI& api) {
        return api.API_FileWrite(snack, auth, usr_fileno, pos, block_size, data, result);
      },
      RetLine("API_FileWrite"));
}

int API_FileDelete(const char* snack, const char* auth, uint64_t usr_fileno, const char16_t* full_path,
                   API_PKT_FILDEL_RES_DATA* result) {
  WriteEncodedLog("[%21s][REQ][auth=%s][usr_fileno=%llu,full_path=%s]", "API_FileDelete", Text(auth),
                  Number(usr_fileno), Printable(full_path).c_str());
  return Relay(
      result,
      [&](CVentrixAPI& api) {
        // A path of kWideFieldUnits units or more is cut to one unit less, in the log line and in
        // the request alike.
        return api.API_FileDelete(snack, auth, usr_fileno, full_path, WideLength(full_path), result);
      },
      RetLine("API_FileDelete"));
}

int API_FileDestroy(const char* snack, const char* auth, uint64_t usr_fileno,
                    API_PKT_FILDST_RES_DATA* result) {
  WriteEncodedLog("[%21s][REQ][auth=%s][usr_fileno=%llu]", "API_FileDestroy", Text(auth), Number(usr_fileno));
  return Relay(
      result, [&](CVentrixAPI& api) { return api.API_FileDestroy(snack, auth, usr_fileno, result); },
      RetLine("API_FileDestroy"));
}

int API_RecycleBinSelect(const char* snack, const char* auth, int limit, uint64_t usr_fileno_next,
                         API_PKT_RCLSEL_RES_DATA* result) {
  // A usr_fileno_next of 0 asks for the first page; another value is sent with the next-page flag
  // set.
  WriteEncodedLog("[%21s][REQ][auth=%s][limit=%d,usr_fileno_next=%llu]", "API_RecycleBinSelect", Text(auth),
                  limit, Number(usr_fileno_next));
  return Relay(
      result,
      [&](CVentrixAPI& api) { return api.API_RecycleBinSelect(snack, auth, limit, usr_fileno_next, result); },
      [&](int ret) {
        WriteEncodedLog("[%21s][RES][ret=%d][count=%d,more=%d]", "API_RecycleBinSelect", ret, result->count,
                        result->more);
      });
}

int API_RecycleBinDestroy(const char* snack, const char* auth, uint64_t usr_fileno,
                          API_PKT_RCLDST_RES_DATA* result) {
  WriteEncodedLog("[%21s][REQ][auth=%s][usr_fileno=%llu]", "API_RecycleBinDestroy", Text(auth),
                  Number(usr_fileno));
  return Relay(
      result, [&](CVentrixAPI& api) { return api.API_RecycleBinDestroy(snack, auth, usr_fileno, result); },
      RetLine("API_RecycleBinDestroy"));
}

int API_RecycleBinEmpty(const char* snack, const char* auth, API_PKT_RCLEMT_RES_DATA* result) {
  WriteEncodedLog("[%21s][REQ][auth=%s]", "API_RecycleBinEmpty", Text(auth));
  return Relay(
      result, [&](CVentrixAPI& api) { return api.API_RecycleBinEmpty(snack, auth, result); },
      RetLine("API_RecycleBinEmpty"));
}

int API_RecycleBinRecover(const char* snack, const char* auth, uint64_t usr_fileno, uint64_t p_no,
                          API_PKT_RCLRCV_RES_DATA* result) {
  WriteEncodedLog("[%21s][REQ][auth=%s][usr_fileno=%llu,p_no=%llu]", "API_RecycleBinRecover", Text(auth),
                  Number(usr_fileno), Number(p_no));
  return Relay(
      result,
      [&](CVentrixAPI& api) { return api.API_RecycleBinRecover(snack, auth, usr_fileno, p_no, result); },
      RetLine("API_RecycleBinRecover"));
}

int API_GetUsedCapa(const char* snack, const char* auth, API_PKT_FSUSED_RES_DATA* result) {
  WriteEncodedLog("[%21s][REQ][auth=%s]", "API_GetUsedCapa", Text(auth));
  return Relay(
      result, [&](CVentrixAPI& api) { return api.API_GetUsedCapa(snack, auth, result); },
      [&](int ret) {
        // Both sizes come from the record.
        WriteEncodedLog("[%21s][RES][ret=%d][used_size=%llu,capa_size=%llu]", "API_GetUsedCapa", ret,
                        Number(result->used_size), Number(result->capa_size));
      });
}

int API_ServiceLogout(const char* snack, const char* auth, const char* ticket,
                      API_PKT_LOGOUT_RES_DATA* result) {
  WriteEncodedLog("[%21s][REQ][auth=%s][ticket=%s]", "API_ServiceLogout", Text(auth), Text(ticket));
  // Relay's result is kept, because the log is flushed after the result line has been written and
  // before returning. The flush also happens when the logout was refused.
  const int ret = Relay(
      result,
      [&](CVentrixAPI& api) {
        // Kept in a local variable, since the release below deletes the object that api refers to.
        // Any result but kOtherTicket ends the session, failures included.
        const int ret = api.API_ServiceLogout(snack, auth, ticket, result);
        // A logout with another ticket is refused and the session goes on.
        if (ret != EngineResult::kOtherTicket) API_Release(0);
        return ret;
      },
      RetLine("API_ServiceLogout"));
  // A session's lines are on disk once it has ended.
  CSysLog::Instance()->Flush();
  return ret;
}

int API_MakeRecoverPath(const char* snack, const char* auth, const char16_t* recover_path,
                        API_PKT_MAKPTH_RES_DATA* result) {
  WriteEncodedLog("[%21s][REQ][auth=%s][recover_path=%s]", "API_MakeRecoverPath", Text(auth),
                  Printable(recover_path).c_str());
  return Relay(
      result,
      [&](CVentrixAPI& api) {
        // Like the names, the path is passed with its bounded length, and null counts as 0 units.
        return api.API_MakeRecoverPath(snack, auth, recover_path, WideLength(recover_path), result);
      },
      RetLine("API_MakeRecoverPath"));
}

}  // extern "C"
