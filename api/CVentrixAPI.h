// The API object behind the exported calls: one method per call, each building its request,
// sending it through the request engine, waiting for the reply and copying the reply's body from
// its ret on into the caller's result record. Creating the object opens the library's log.
//
// Every method returns the record's ret. On a failure of the request engine (-952, -953, -955, -916)
// or -954 (no memory for the request) the record is that code followed by zeros. A listing's
// count and a read's data_size never exceed what the record holds and the reply carried.
//
// Thread safety: the methods may be called from any thread; requests go out one at a time, and
// the replies of several callers are awaited side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "CCommandHandler.h"
#include "CommandChannel.h"
#include "VentrixAPI.h"

namespace ventrix_api {

class CVentrixAPI {
 public:
  // onEngineStop: run on the receive thread when the engine announces its end.
  explicit CVentrixAPI(std::function<void()> onEngineStop, const CommandTimings& timings = {});
  virtual ~CVentrixAPI();
  CVentrixAPI(const CVentrixAPI&) = delete;
  CVentrixAPI& operator=(const CVentrixAPI&) = delete;

  // Connects to the engine's command channel: 0 once connected, -953 when the port's listener
  // belongs to another user, -952 when the connection did not come up within the connect wait.
  int Start();
  void Stop();
  bool IsEngineStopped() const { return m_handler.IsEngineStopped(); }

  // Wide texts are given with their length in code units (at most 259 are sent).
  int API_ServiceLogin(const char* snack, const char* auth, const char* ticket, const char* server_info,
                       API_PKT_NEGOTI_RES_DATA* result);
  int API_FileSelect(const char* snack, const char* auth, uint64_t p_no, int limit, const char16_t* name_next,
                     std::size_t length, API_PKT_FILSEL_RES_DATA* result);
  int API_FileInsert(const char* snack, const char* auth, uint64_t p_no, const char16_t* name,
                     std::size_t length, int type, API_PKT_FILINS_RES_DATA* result);
  int API_FileOpen(const char* snack, const char* auth, uint64_t usr_fileno, int write_mode,
                   uint64_t file_size, API_PKT_FILOPN_RES_DATA* result);
  int API_FileClose(const char* snack, const char* auth, uint64_t usr_fileno, int up_ok_flag,
                    API_PKT_FILCLS_RES_DATA* result);
  int API_FileMove(const char* snack, const char* auth, uint64_t usr_fileno, uint64_t p_no,
                   API_PKT_FILMOV_RES_DATA* result);
  int API_FileRename(const char* snack, const char* auth, uint64_t usr_fileno, const char16_t* name,
                     std::size_t length, API_PKT_FILRNM_RES_DATA* result);
  int API_SetModifyTime(const char* snack, const char* auth, uint64_t usr_fileno, int modify_tm,
                        API_PKT_FILMTM_RES_DATA* result);
  int API_FileRead(const char* snack, const char* auth, uint64_t usr_fileno, int64_t pos,
                   unsigned int block_size, API_PKT_FILRED_RES_DATA* result);
  // Sends the lesser of block_size and 65,536 bytes of data (none when data is null).
  int API_FileWrite(const char* snack, const char* auth, uint64_t usr_fileno, int64_t pos,
                    unsigned int block_size, const unsigned char* data, API_PKT_FILWRI_RES_DATA* result);
  int API_FileDelete(const char* snack, const char* auth, uint64_t usr_fileno, const char16_t* full_path,
                     std::size_t length, API_PKT_FILDEL_RES_DATA* result);
  int API_FileDestroy(const char* snack, const char* auth, uint64_t usr_fileno,
                      API_PKT_FILDST_RES_DATA* result);
  int API_RecycleBinSelect(const char* snack, const char* auth, int limit, uint64_t usr_fileno_next,
                           API_PKT_RCLSEL_RES_DATA* result);
  int API_RecycleBinDestroy(const char* snack, const char* auth, uint64_t usr_fileno,
                            API_PKT_RCLDST_RES_DATA* result);
  int API_RecycleBinEmpty(const char* snack, const char* auth, API_PKT_RCLEMT_RES_DATA* result);
  int API_RecycleBinRecover(const char* snack, const char* auth, uint64_t usr_fileno, uint64_t p_no,
                            API_PKT_RCLRCV_RES_DATA* result);
  int API_GetUsedCapa(const char* snack, const char* auth, API_PKT_FSUSED_RES_DATA* result);
  int API_ServiceLogout(const char* snack, const char* auth, const char* ticket,
                        API_PKT_LOGOUT_RES_DATA* result);
  int API_MakeRecoverPath(const char* snack, const char* auth, const char16_t* recover_path,
                          std::size_t length, API_PKT_MAKPTH_RES_DATA* result);

 private:
  // Sends header + body + tail and fills the record; returns the record's ret. bodyBytes
  // receives the number of reply body bytes (after the header) that arrived, 0 without a reply.
  template <typename Body, typename Record>
  int Request(ApiCode code, const Body& body, Record* result, uint32_t* bodyBytes = nullptr,
              const unsigned char* tail = nullptr, uint32_t tailLength = 0);

  CCommandHandler m_handler;
};

}  // namespace ventrix_api
