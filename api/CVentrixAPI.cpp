/*
 * Turns each API call into one request packet and one result record. A method fills a fixed-size
 * body with the caller's auth and arguments and hands it to Request, which puts the header in
 * front, appends any tail, waits in m_handler for the outcome and copies the reply's body into the
 * record. The listing and read calls then cut the reported count or size down to what arrived. The
 * packet buffers are local to each call, so concurrent callers share only m_handler and the log.
 */
#include "CVentrixAPI.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CSysLog.h"
#include "CUtility.h"
#include "EngineResult.h"

namespace ventrix_api {

namespace {
constexpr std::size_t kHeaderSize = sizeof(API_PKT);
// The bytes of a reply body that precede its entries or data. They must follow the record layouts,
// since the limits on count and data_size are worked out from them.
constexpr std::size_t kListingFixedBytes = 12;  // ret, count, more
constexpr std::size_t kReadFixedBytes = 8;      // ret, data_size

// A listing's count, limited to the entries that the record holds and the reply carried.
int32_t CarriedEntries(int32_t count, uint32_t bodyBytes, std::size_t entrySize, std::size_t capacity) {
  // The comparison keeps the unsigned subtraction from wrapping on a short or absent reply, and
  // the division drops an entry that arrived only in part. With 100-byte entries, a body of 262
  // bytes carries (262 - 12) / 100 = 2, so a count of 5 becomes 2.
  const std::size_t carried =
      bodyBytes > kListingFixedBytes ? (bodyBytes - kListingFixedBytes) / entrySize : 0;
  // A negative count is raised to 0 before it turns into a size_t; converted as it is, -1 would
  // become a huge number and come out as the upper limit.
  return static_cast<int32_t>(std::clamp<std::size_t>(std::max(count, 0), 0, std::min(carried, capacity)));
}

// N is deduced from the destination array, so the capacity passed on cannot disagree with the
// field, and a plain pointer does not compile.
template <std::size_t N>
void CopyWide(char16_t (&field)[N], const char16_t* text, std::size_t length) {
  CopyWideField(field, N, text, length);
}
}  // namespace

CVentrixAPI::CVentrixAPI(std::function<void()> onEngineStop, const CommandTimings& timings)
    : m_handler(timings, std::move(onEngineStop)) {
  const std::string path = CUtility::GetEngineLogDirectory() + "/_API_ANALYSIS.0";
  CSysLog* log = CSysLog::Instance();
  // Backup mode, flush delay and the first log line depend on Init returning 1. Any other result
  // is not reported: the object is constructed all the same.
  if (log->Init(CSysLog::LOG_INFO, 2, path.c_str(), 1) == 1) {
    log->SetLogBackupMode(CSysLog::BACKUP_SIZE, 0, 10);
    log->SetFlushDelay(CSysLog::kLibraryFlushDelay);
    WriteEncodedLog("VentrixAPI Start..");
  }
}

CVentrixAPI::~CVentrixAPI() = default;

int CVentrixAPI::Start() {
  m_handler.Start();
  // The outcome of the wait is not read here; the code returned is the connection state asked for
  // afterwards, 0 meaning connected.
  m_handler.WaitForEngineConnect();
  return m_handler.IsEngineConnect();
}

void CVentrixAPI::Stop() {
  WriteEncodedLog("VentrixAPI Stop..");
  m_handler.Stop();
  // Comes after the handler has stopped, so the library's flush delay stays in force for whatever
  // is logged while stopping.
  CSysLog::Instance()->SetFlushDelay(std::chrono::milliseconds(0));
}

// Body and Record are copied as raw bytes, so both must be plain data laid out exactly as on the
// wire, and Record must begin its body with ret. The engine's own failures come back through the
// response buffer too, which is why API_Request's return value is not needed.
template <typename Body, typename Record>
int CVentrixAPI::Request(ApiCode code, const Body& body, Record* result, uint32_t* bodyBytes,
                         const unsigned char* tail, uint32_t tailLength) {
  try {
    std::vector<unsigned char> request(kHeaderSize + sizeof(Body) + tailLength);
    // The length field counts body and tail but not the header: a 100-byte tail gives sizeof(Body)
    // + 100, while the packet itself is kHeaderSize longer.
    const API_PKT head{kApiVersion, code, 0, static_cast<uint32_t>(sizeof(Body) + tailLength), 0};
    std::memcpy(request.data(), &head, sizeof head);
    std::memcpy(request.data() + kHeaderSize, &body, sizeof body);
    // The tail may be null when its length is 0, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (tailLength > 0) std::memcpy(request.data() + kHeaderSize + sizeof body, tail, tailLength);

    // The vector starts out zeroed, so whatever a short reply does not fill reaches the caller as
    // zeros, not as leftovers from an earlier use of the record.
    std::vector<unsigned char> response(kHeaderSize + sizeof(Record));
    // Goes in as the room in the buffer and afterwards holds the size of the reply, from which
    // bodyBytes is taken.
    uint32_t responseSize = static_cast<uint32_t>(response.size());
    m_handler.API_Request(request.data(), response.data(), responseSize);
    std::memcpy(static_cast<void*>(result), response.data() + kHeaderSize, sizeof(Record));
    // A size no larger than the header gives 0 where the unsigned subtraction could wrap. With a
    // 16-byte header, a reply of 28 bytes gives 12.
    if (bodyBytes)
      *bodyBytes = responseSize > kHeaderSize ? responseSize - static_cast<uint32_t>(kHeaderSize) : 0;
  } catch (const std::bad_alloc&) {
    // Running out of memory is turned into a result code, so that this exception does not leave
    // the API call. The record is cleared first, so only ret is set.
    std::memset(static_cast<void*>(result), 0, sizeof(Record));
    result->ret = EngineResult::kNoMemory;
    if (bodyBytes) *bodyBytes = 0;
  }
  return result->ret;
}

int CVentrixAPI::API_ServiceLogin(const char* snack, const char* auth, const char* ticket,
                                  const char* server_info, API_PKT_NEGOTI_RES_DATA* result) {
  API_PKT_NEGOTI_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.set_data(ticket, server_info);
  return Request(API_NEGOTI_REQ, body, result);
}

int CVentrixAPI::API_FileSelect(const char* snack, const char* auth, uint64_t p_no, int limit,
                                const char16_t* name_next, std::size_t length,
                                API_PKT_FILSEL_RES_DATA* result) {
  API_PKT_FILSEL_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.set_data(limit, p_no, name_next, length);
  uint32_t bodyBytes = 0;
  Request(API_FILSEL_REQ, body, result, &bodyBytes);
  // A caller will loop up to count, so it has to be cut before the record is handed back. Without
  // a reply bodyBytes is 0 and count becomes 0 as well.
  result->count = CarriedEntries(result->count, bodyBytes, sizeof(UDM_FILEINFO_ITEM_NEW), kMaxFileEntries);
  return result->ret;
}

int CVentrixAPI::API_FileInsert(const char* snack, const char* auth, uint64_t p_no, const char16_t* name,
                                std::size_t length, int type, API_PKT_FILINS_RES_DATA* result) {
  API_PKT_FILINS_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.p_no = p_no;
  CopyWide(body.name, name, length);
  // Signed arguments travel as 32-bit unsigned values without a range check, here and in the calls
  // below: -1 goes out as 4,294,967,295.
  body.type = static_cast<uint32_t>(type);
  return Request(API_FILINS_REQ, body, result);
}

int CVentrixAPI::API_FileOpen(const char* snack, const char* auth, uint64_t usr_fileno, int write_mode,
                              uint64_t file_size, API_PKT_FILOPN_RES_DATA* result) {
  API_PKT_FILOPN_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.usr_fileno = usr_fileno;
  body.write_mode = static_cast<uint32_t>(write_mode);
  body.file_size = file_size;
  return Request(API_FILOPN_REQ, body, result);
}

int CVentrixAPI::API_FileClose(const char* snack, const char* auth, uint64_t usr_fileno, int up_ok_flag,
                               API_PKT_FILCLS_RES_DATA* result) {
  API_PKT_FILCLS_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.usr_fileno = usr_fileno;
  body.up_ok_flag = static_cast<uint32_t>(up_ok_flag);
  return Request(API_FILCLS_REQ, body, result);
}

int CVentrixAPI::API_FileMove(const char* snack, const char* auth, uint64_t usr_fileno, uint64_t p_no,
                              API_PKT_FILMOV_RES_DATA* result) {
  API_PKT_FILMOV_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.usr_fileno = usr_fileno;
  body.p_no = p_no;
  return Request(API_FILMOV_REQ, body, result);
}

int CVentrixAPI::API_FileRename(const char* snack, const char* auth, uint64_t usr_fileno,
                                const char16_t* name, std::size_t length, API_PKT_FILRNM_RES_DATA* result) {
  API_PKT_FILRNM_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.usr_fileno = usr_fileno;
  CopyWide(body.name, name, length);
  return Request(API_FILRNM_REQ, body, result);
}

int CVentrixAPI::API_SetModifyTime(const char* snack, const char* auth, uint64_t usr_fileno, int modify_tm,
                                   API_PKT_FILMTM_RES_DATA* result) {
  API_PKT_FILMTM_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.usr_fileno = usr_fileno;
  body.modify_tm = static_cast<uint32_t>(modify_tm);
  return Request(API_FILMTM_REQ, body, result);
}

int CVentrixAPI::API_FileRead(const char* snack, const char* auth, uint64_t usr_fileno, int64_t pos,
                              unsigned int block_size, API_PKT_FILRED_RES_DATA* result) {
  API_PKT_FILRED_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.usr_fileno = usr_fileno;
  body.pos = pos;
  body.block_size = block_size;
  uint32_t bodyBytes = 0;
  Request(API_FILRED_REQ, body, result, &bodyBytes);
  // With a body of 108 bytes, 100 bytes of data arrived, so a data_size of 200 is returned as 100.
  // A body of 8 bytes or less gives 0.
  const uint32_t carried = bodyBytes > kReadFixedBytes ? bodyBytes - kReadFixedBytes : 0;
  result->data_size = std::min({result->data_size, carried, static_cast<uint32_t>(kMaxBlockSize)});
  return result->ret;
}

int CVentrixAPI::API_FileWrite(const char* snack, const char* auth, uint64_t usr_fileno, int64_t pos,
                               unsigned int block_size, const unsigned char* data,
                               API_PKT_FILWRI_RES_DATA* result) {
  API_PKT_FILWRI_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.usr_fileno = usr_fileno;
  body.pos = pos;
  body.block_size = block_size;
  // Keeps the copy in Request within the block limit and away from a null pointer. The header's
  // length reflects this number, while the body's block_size stays as the caller gave it: for
  // 70,000 with data present, 65,536 bytes follow the body.
  const uint32_t dataBytes = data ? std::min(block_size, static_cast<unsigned int>(kMaxBlockSize)) : 0;
  return Request(API_FILWRI_REQ, body, result, nullptr, data, dataBytes);
}

int CVentrixAPI::API_FileDelete(const char* snack, const char* auth, uint64_t usr_fileno,
                                const char16_t* full_path, std::size_t length,
                                API_PKT_FILDEL_RES_DATA* result) {
  API_PKT_FILDEL_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.usr_fileno = usr_fileno;
  CopyWide(body.full_path, full_path, length);
  return Request(API_FILDEL_REQ, body, result);
}

int CVentrixAPI::API_FileDestroy(const char* snack, const char* auth, uint64_t usr_fileno,
                                 API_PKT_FILDST_RES_DATA* result) {
  API_PKT_FILDST_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.usr_fileno = usr_fileno;
  return Request(API_FILDST_REQ, body, result);
}

int CVentrixAPI::API_RecycleBinSelect(const char* snack, const char* auth, int limit,
                                      uint64_t usr_fileno_next, API_PKT_RCLSEL_RES_DATA* result) {
  API_PKT_RCLSEL_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  // The flag is derived from the number, so 0 means no starting entry and cannot itself be used as
  // one.
  body.has_next = usr_fileno_next != 0;
  body.limit = static_cast<uint32_t>(limit);
  body.usr_fileno_next = usr_fileno_next;
  uint32_t bodyBytes = 0;
  Request(API_RCLSEL_REQ, body, result, &bodyBytes);
  // The same cut as in API_FileSelect, but with this listing's own entry size and capacity; the
  // two must not be mixed up, as the entry size decides how many entries count as arrived.
  result->count = CarriedEntries(result->count, bodyBytes, sizeof(UDM_FILEINFO_ITEM_DEL), kMaxRecycleEntries);
  return result->ret;
}

int CVentrixAPI::API_RecycleBinDestroy(const char* snack, const char* auth, uint64_t usr_fileno,
                                       API_PKT_RCLDST_RES_DATA* result) {
  API_PKT_RCLDST_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.usr_fileno = usr_fileno;
  return Request(API_RCLDST_REQ, body, result);
}

int CVentrixAPI::API_RecycleBinEmpty(const char* snack, const char* auth, API_PKT_RCLEMT_RES_DATA* result) {
  API_PKT_RCLEMT_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  // The body carries nothing but the auth, so there is no file number to narrow the request.
  return Request(API_RCLEMT_REQ, body, result);
}

int CVentrixAPI::API_RecycleBinRecover(const char* snack, const char* auth, uint64_t usr_fileno,
                                       uint64_t p_no, API_PKT_RCLRCV_RES_DATA* result) {
  API_PKT_RCLRCV_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  body.usr_fileno = usr_fileno;
  body.p_no = p_no;
  return Request(API_RCLRCV_REQ, body, result);
}

int CVentrixAPI::API_GetUsedCapa(const char* snack, const char* auth, API_PKT_FSUSED_RES_DATA* result) {
  API_PKT_FSUSED_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  return Request(API_FSUSED_REQ, body, result);
}

int CVentrixAPI::API_ServiceLogout(const char* snack, const char* auth, const char* ticket,
                                   API_PKT_LOGOUT_RES_DATA* result) {
  API_PKT_LOGOUT_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  // The field's own size is passed along as the limit for the copy, so it follows the struct if
  // the field is ever resized.
  CopyTextField(body.ticket, sizeof body.ticket, ticket);
  return Request(API_LOGOUT_REQ, body, result);
}

int CVentrixAPI::API_MakeRecoverPath(const char* snack, const char* auth, const char16_t* recover_path,
                                     std::size_t length, API_PKT_MAKPTH_RES_DATA* result) {
  API_PKT_MAKPTH_REQ_DATA body{};
  body.auth.set_auth(snack, auth);
  CopyWide(body.recover_path, recover_path, length);
  return Request(API_MAKPTH_REQ, body, result);
}

}  // namespace ventrix_api
