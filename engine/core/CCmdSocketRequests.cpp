// The command server's handling of one request: its length, its trace line, the checks of its
// code in their order, and the hand-over to the metadata client or the file manager.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ApiPacket.h"
#include "ByteCoding.h"
#include "CCmdSocket.h"
#include "CFileManager.h"
#include "CMD5.h"
#include "CStatMonitor.h"
#include "CSysLog.h"
#include "CUFRServiceSocket.h"
#include "CUtility.h"
#include "CmdTrace.h"
#include "EngineResult.h"
#include "RequestSignature.h"

namespace {

// Where a metadata-bound request goes: the metadata code and header version of its frame.
struct MetadataRoute {
  uint16_t apiCode;
  uint16_t udmCode;
  uint16_t version;
};

// A code that ProcessCommand passes to ProcessMetadataRequest needs a row here, because the route
// is used there without a null check. The file calls and the size update have none. Move and
// rename share UDM_FILUPD and differ only in the frame's flags.
constexpr MetadataRoute kMetadataRoutes[] = {
    {API_NEGOTI_REQ, UDM_NEGOTI, kUdmVersion},      {API_FILSEL_REQ, UDM_FILSEL, kUdmVersion},
    {API_FILINS_REQ, UDM_FILINS, kUdmVersion},      {API_FILMOV_REQ, UDM_FILUPD, kUdmVersion},
    {API_FILRNM_REQ, UDM_FILUPD, kUdmVersion},      {API_FILMTM_REQ, UDM_UPDMTM, kUdmVersion},
    {API_FILDEL_REQ, UDM_FILDEL_REV1, kUdmVersion}, {API_FILDST_REQ, UDM_FILDST, kUdmVersion},
    {API_RCLSEL_REQ, UDM_RCLSEL, kUdmVersion},      {API_RCLDST_REQ, UDM_RCLDEL, kUdmVersion},
    {API_RCLEMT_REQ, UDM_RCLEMT, kUdmVersion},      {API_RCLRCV_REQ, UDM_RCLRCV, kUdmVersion},
    {API_FSUSED_REQ, UDM_FSUSED, kUdmVersion},      {API_LOGOUT_REQ, UDM_TICUPD, kUdmVersion},
    {API_MAKPTH_REQ, UDM_MAKPTH, kUdmOldVersion},
};

const MetadataRoute* RouteOf(uint16_t apiCode) {
  for (const MetadataRoute& route : kMetadataRoutes)
    if (route.apiCode == apiCode) return &route;
  return nullptr;
}

// The length a header states for this record: attrlen counts the bytes after the header, not the
// header itself.
template <typename Record>
constexpr int Body() {
  return static_cast<int>(sizeof(Record) - kPacketHeaderSize);
}

// The body length a request of this code must have (a write: at least), or -1 for a code that
// is not served.
int ExpectedBodyLength(uint16_t code) {
  switch (code) {
    case API_NEGOTI_REQ:
      return Body<API_PKT_NEGOTI_REQ>();
    case API_FILSEL_REQ:
      return Body<API_PKT_FILSEL_REQ>();
    case API_FILINS_REQ:
      return Body<API_PKT_FILINS_REQ>();
    case API_FILOPN_REQ:
      return Body<API_PKT_FILOPN_REQ>();
    case API_FILCLS_REQ:
      return Body<API_PKT_FILCLS_REQ>();
    case API_FILMOV_REQ:
      return Body<API_PKT_FILMOV_REQ>();
    case API_FILRNM_REQ:
      return Body<API_PKT_FILRNM_REQ>();
    case API_FILMTM_REQ:
      return Body<API_PKT_FILMTM_REQ>();
    // A write has the fixed fields of a read, with its block following them. That is why its
    // length is a minimum and not an exact value.
    case API_FILRED_REQ:
    case API_FILWRI_REQ:
      return Body<API_PKT_FILRED_REQ>();
    case API_FILDEL_REQ:
      return Body<API_PKT_FILDEL_REQ>();
    case API_FILDST_REQ:
    case API_RCLDST_REQ:
      return Body<API_PKT_FILDST_REQ>();
    case API_RCLSEL_REQ:
      return Body<API_PKT_RCLSEL_REQ>();
    case API_RCLEMT_REQ:
    case API_FSUSED_REQ:
      return Body<API_PKT_EMPTY_REQ>();
    case API_RCLRCV_REQ:
      return Body<API_PKT_RCLRCV_REQ>();
    case API_LOGOUT_REQ:
      return Body<API_PKT_LOGOUT_REQ>();
    case API_MAKPTH_REQ:
      return Body<API_PKT_MAKPTH_REQ>();
    case kApiUpdateSizeCode:
      return Body<API_PKT_UPDATESIZE_REQ>();
    default:
      return -1;
  }
}

// The request copied into a metadata frame: the header gets the version, the code and the
// frame's body length; the API callbackid stays where the metadata client expects it.
template <typename Record>
Record Frame(const std::vector<uint8_t>& packet, const MetadataRoute& route) {
  // The request's bytes are taken over as they stand, so Record must have the same body layout as
  // the API request. The header is rewritten after the copy, and its length comes from Record, not
  // from the client.
  Record record = GetFixedPrefix<Record>(packet);
  const API_PKT head = GetFixedPrefix<API_PKT>(packet);
  record.head.Set(route.version, route.udmCode, head.callbackid, BodyLength<Record>());
  return record;
}

// A name holding one of \ / : * ? < > | " cannot be stored.
bool ExistInvalidText(const std::u16string& name) {
  return name.find_first_of(u"\\/:*?<>|\"") != std::u16string::npos;
}

// Tells which of the two response methods must answer a request: FileMangerResponse for these four
// codes, DBMangerResponse for the metadata-bound ones.
bool IsFileCall(uint16_t code) {
  return code == API_FILOPN_REQ || code == API_FILCLS_REQ || code == API_FILRED_REQ || code == API_FILWRI_REQ;
}

std::string Utf8(const std::u16string& text) { return CUtility::w2a(text); }

using ull = unsigned long long;

// The field part of a request's trace line.
std::string RequestFields(uint16_t code, const std::vector<uint8_t>& packet) {
  switch (code) {
    case API_NEGOTI_REQ: {
      const auto r = GetFixedPrefix<API_PKT_NEGOTI_REQ>(packet);
      return Format("[ticket=%s,server_info=%s]", GetText(r.ticket).c_str(), GetText(r.server_info).c_str());
    }
    case API_FILSEL_REQ: {
      const auto r = GetFixedPrefix<API_PKT_FILSEL_REQ>(packet);
      // The braces turn the field into the exact type that %llu expects of a variadic argument,
      // and would not compile for a conversion that could lose bits.
      return Format("[p_no=%llu,limit=%d,name_next=%s]", ull{r.p_no}, static_cast<int>(r.limit),
                    Utf8(GetWideText(r.name_next)).c_str());
    }
    case API_FILINS_REQ: {
      const auto r = GetFixedPrefix<API_PKT_FILINS_REQ>(packet);
      return Format("[p_no=%llu,name=%s,type=%d]", ull{r.p_no}, Utf8(GetWideText(r.name)).c_str(),
                    static_cast<int>(r.type));
    }
    case API_FILOPN_REQ: {
      const auto r = GetFixedPrefix<API_PKT_FILOPN_REQ>(packet);
      return Format("[usr_fileno=%llu,write_mode=%d,file_size=%llu]", ull{r.usr_fileno},
                    static_cast<int>(r.write_mode), ull{r.file_size});
    }
    case API_FILCLS_REQ: {
      const auto r = GetFixedPrefix<API_PKT_FILCLS_REQ>(packet);
      return Format("[usr_fileno=%llu,up_ok_flag=%d]", ull{r.usr_fileno}, static_cast<int>(r.up_ok_flag));
    }
    // A recovery is read through the move's record, since both carry usr_fileno and p_no in the
    // same places.
    case API_FILMOV_REQ:
    case API_RCLRCV_REQ: {
      const auto r = GetFixedPrefix<API_PKT_FILMOV_REQ>(packet);
      return Format("[usr_fileno=%llu,p_no=%llu]", ull{r.usr_fileno}, ull{r.p_no});
    }
    case API_FILRNM_REQ: {
      const auto r = GetFixedPrefix<API_PKT_FILRNM_REQ>(packet);
      return Format("[usr_fileno=%llu,name=%s]", ull{r.usr_fileno}, Utf8(GetWideText(r.name)).c_str());
    }
    case API_FILMTM_REQ: {
      const auto r = GetFixedPrefix<API_PKT_FILMTM_REQ>(packet);
      return Format("[usr_fileno=%llu,modify_tm=%d]", ull{r.usr_fileno}, static_cast<int>(r.modify_tm));
    }
    case API_FILRED_REQ:
    case API_FILWRI_REQ: {
      const auto r = GetFixedPrefix<API_PKT_FILRED_REQ>(packet);
      return Format("[usr_fileno=%llu,pos=%lld,block_size=%u]", ull{r.usr_fileno},
                    static_cast<long long>(r.pos), r.block_size);
    }
    case API_FILDEL_REQ: {
      const auto r = GetFixedPrefix<API_PKT_FILDEL_REQ>(packet);
      return Format("[usr_fileno=%llu,full_path=%s]", ull{r.usr_fileno},
                    Utf8(GetWideText(r.full_path)).c_str());
    }
    case API_FILDST_REQ:
    case API_RCLDST_REQ:
      return Format("[usr_fileno=%llu]", ull{GetFixedPrefix<API_PKT_FILDST_REQ>(packet).usr_fileno});
    case API_RCLSEL_REQ: {
      const auto r = GetFixedPrefix<API_PKT_RCLSEL_REQ>(packet);
      return Format("[limit=%d,usr_fileno_next=%llu]", static_cast<int>(r.limit), ull{r.usr_fileno_next});
    }
    case API_LOGOUT_REQ: {
      const auto r = GetFixedPrefix<API_PKT_LOGOUT_REQ>(packet);
      return Format("[ticket=%s,status=%d,type=%d]", GetText(r.ticket).c_str(), static_cast<int>(r.status),
                    static_cast<int>(r.type));
    }
    case kApiUpdateSizeCode: {
      const auto r = GetFixedPrefix<API_PKT_UPDATESIZE_REQ>(packet);
      return Format("[usr_fileno=%llu,size=%llu]", ull{r.usr_fileno}, ull{r.size});
    }
    case API_MAKPTH_REQ:
      return Format("[recover_path=%s]",
                    Utf8(GetWideText(GetFixedPrefix<API_PKT_MAKPTH_REQ>(packet).recover_path)).c_str());
    default:
      return "[]";
  }
}

}  // namespace

// The login token and the signature of a request, read within their fields.
struct CCmdSocket::RequestTexts {
  std::string snack;
  std::string auth;
};

// An unknown code or a wrong length returns its error with no reply sent. Once past those checks a
// request gets a record, and most refusals go to the client as ordinary replies while this returns
// 0. Exceptions are the pending limit, which is both answered and returned, and a size update,
// whose refusal is only returned.
int CCmdSocket::ProcessCommand(const Connection& connection, const Packet& packet) {
  const API_PKT head = GetFixedPrefix<API_PKT>(packet);
  const int expected = ExpectedBodyLength(head.code);
  if (expected < 0) return EngineResult::kRefreshRefused;
  // A write of a 4096-byte block states the fixed body plus 4096. Here it need only cover the
  // fixed fields; ProcessFileRequest compares the rest with block_size.
  const bool fits = head.code == API_FILWRI_REQ ? head.attrlen >= static_cast<uint32_t>(expected)
                                                : head.attrlen == static_cast<uint32_t>(expected);
  if (!fits) return EngineResult::kMalformed;

  auto record = std::make_unique<_stCmdSockCBData>();
  // The engine's own key, because two connections may use the same callbackid at the same time. It
  // is kept in a local since the record is moved away below.
  const uint32_t key = m_pending.GetKey();
  record->key = key;
  record->code = head.code;
  // The record shares ownership of the connection, so the connection object outlives its removal
  // from the client list until the answer has been dealt with.
  record->socket = connection;
  record->callbackid = head.callbackid;

  // Each request has its snack and signature straight after the header, so they can be read before
  // the code is looked at.
  const auto auth = GetFixedPrefix<API_PKT_AUTH>(packet, kPacketHeaderSize);
  const RequestTexts texts{GetText(auth.snack), GetText(auth.auth)};
  WriteEncodedLog("%s[auth=%s]%s", DescribeHeader(head).c_str(), texts.auth.c_str(),
                  RequestFields(head.code, packet).c_str());

  // Checked after the trace line, so that a refused request is logged too, and before the
  // insertion, so that the request does not count itself.
  if (PendingLimitReached(connection)) return AnswerNotServed(std::move(record));

  switch (head.code) {
    // The size update puts its record into the map itself, and only once accepted: no reply would
    // take a refused one out again.
    case kApiUpdateSizeCode:
      return ProcessUpdateSize(std::move(record), packet, texts);
    case API_NEGOTI_REQ:
      // The record goes in first: the answer may arrive on another thread before the call returns,
      // and a refusal finds its connection through the map as well.
      m_pending.Map().Insert(key, std::move(record));
      ProcessNegotiate(key, packet, texts);
      break;
    case API_FILOPN_REQ:
    case API_FILCLS_REQ:
    case API_FILRED_REQ:
    case API_FILWRI_REQ:
      ProcessFileRequest(std::move(record), packet, texts);
      break;
    default:
      m_pending.Map().Insert(key, std::move(record));
      ProcessMetadataRequest(key, head.code, packet, texts);
      break;
  }
  return 0;
}

// The new request is not in the map yet, so with 64 waiting on this connection the 65th is
// refused, as is the 1025th in all.
bool CCmdSocket::PendingLimitReached(const Connection& connection) {
  std::size_t all = 0;
  std::size_t onConnection = 0;
  m_pending.Map().ForEach([&](uint32_t, const _stCmdSockCBData& record) {
    ++all;
    if (record.socket == connection) ++onConnection;
  });
  return onConnection >= kMaxPendingPerConnection || all >= kMaxPending;
}

// The record is put into the map only for the response method to take it out again and send the
// reply. Its fields are copied beforehand because the move empties the pointer.
int CCmdSocket::AnswerNotServed(std::unique_ptr<_stCmdSockCBData> record) {
  const uint32_t key = record->key;
  const uint16_t code = record->code;
  const uint32_t callbackid = record->callbackid;
  if (code == kApiUpdateSizeCode || code == UDM_RFRESH) return EngineResult::kNoReply;
  m_pending.Map().Insert(key, std::move(record));
  if (IsFileCall(code))
    FileMangerResponse(key, EngineResult::kNoReply, nullptr, 0);
  else
    RefuseMetadataRequest(key, code, callbackid, EngineResult::kNoReply);
  return EngineResult::kNoReply;
}

// Works in two passes, because answering takes records out of the map and must not do so while
// ForEach walks it.
void CCmdSocket::ExpirePending(std::chrono::steady_clock::time_point now) {
  const auto timeout = std::chrono::milliseconds(s_callTimeoutMs.load());
  std::vector<uint32_t> expired;
  m_pending.Map().ForEach([&](uint32_t key, const _stCmdSockCBData& record) {
    // The file layer fills a read's block, and sends a write's, until it answers.
    const bool blockLent = record.code == API_FILRED_REQ || record.code == API_FILWRI_REQ;
    // Opens, closes and metadata requests expire; reads and writes do not, since freeing their
    // record would free a buffer still in use. At a time-out of 30000 ms a request expires from
    // exactly 30000 ms on.
    if (!blockLent && now - record.created >= timeout) expired.push_back(key);
  });
  for (const uint32_t key : expired) {
    // Take settles the race with a real answer: whichever side gets the record replies. An answer
    // that comes after the -916 finds none and is dropped.
    std::unique_ptr<_stCmdSockCBData> record = m_pending.Map().Take(key);
    if (!record) continue;  // answered meanwhile
    CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "%s(%d).. no answer in time(callbackid=%d, code=%s)",
                                "ExpirePending", __LINE__, static_cast<int>(record->callbackid),
                                GetCodeString(record->code));
    AnswerNotServed(std::move(record));
  }
}

// Both are needed: the metadata client exists from the start of the first negotiation, but the
// flag is set only when the server has accepted it.
int CCmdSocket::CheckNegotiated() { return m_negotiated && m_dbm.load() ? 0 : EngineResult::kNotNegotiated; }

// Locked because the stored snack can be cleared on a reply thread while the receive thread
// compares it.
int CCmdSocket::CheckSnack(const RequestTexts& texts) {
  std::lock_guard lock(m_sessionMutex);
  return texts.snack == m_snack ? 0 : EngineResult::kWrongSnack;
}

// The record must already be in the map under this key, and the code must have a route. The
// made-up reply takes the normal path: a refused rename becomes a UDM_FILUPD reply, which ShapeOf
// turns into API_FILRNM_RES by the record's code. A refused listing page ends its listing the same
// way.
void CCmdSocket::RefuseMetadataRequest(uint32_t key, uint16_t apiCode, uint32_t callbackid, int ret) {
  const MetadataRoute& route = *RouteOf(apiCode);
  UDM_PKT_RES refusal{};
  refusal.head.Set(route.version, UdmReplyCode(route.udmCode), callbackid, BodyLength<UDM_PKT_RES>());
  refusal.ret = ret;
  DBMangerResponse(key, reinterpret_cast<unsigned char*>(&refusal), sizeof refusal);
}

void CCmdSocket::ProcessMetadataRequest(uint32_t key, uint16_t code, const Packet& packet,
                                        const RequestTexts& texts) {
  const MetadataRoute& route = *RouteOf(code);
  // Set before any check: the reply, a refusal included, ends the listing.
  if (code == API_FILSEL_REQ) m_listing = true;
  if (code == API_RCLSEL_REQ) m_binListing = true;

  // Each check runs only if those before it passed, so the client gets the first refusal. Their
  // order therefore decides which error it sees: a bad name is reported before a wrong snack.
  int ret = CheckNegotiated();
  if (ret == 0 && (code == API_FILINS_REQ || code == API_FILRNM_REQ)) {
    // The name sits at the same place in both requests.
    if (ExistInvalidText(GetWideText(GetFixedPrefix<API_PKT_FILRNM_REQ>(packet).name)))
      ret = EngineResult::kInvalidName;
  }
  if (ret == 0 && code == API_FILINS_REQ) {
    const uint32_t type = GetFixedPrefix<API_PKT_FILINS_REQ>(packet).type;
    if (type != 1 && type != 2) ret = EngineResult::kEntryType;
  }
  if (ret == 0) ret = CheckSnack(texts);
  // Only whether the snack can be decoded matters here; the decoded fields are not used.
  if (ret == 0 && (code == API_FILSEL_REQ || code == API_FILINS_REQ)) {
    UDM_PKT_SNACK decoded{};
    if (CUtility::DecSnackData(texts.snack.c_str(), decoded) != 0) ret = EngineResult::kSnackDecode;
  }
  // A logout must name the ticket this session was negotiated with.
  if (ret == 0 && code == API_LOGOUT_REQ) {
    std::lock_guard lock(m_sessionMutex);
    if (GetText(GetFixedPrefix<API_PKT_LOGOUT_REQ>(packet).ticket) != m_ticket)
      ret = EngineResult::kOtherTicket;
  }
  if (ret != 0) {
    RefuseMetadataRequest(key, code, GetFixedPrefix<API_PKT>(packet).callbackid, ret);
    return;
  }

  // CheckNegotiated has returned 0 by now, which it does only when the client is set. Each call
  // below passes the pending key, by which DBMangerResponse finds the record again.
  CDatabaseManager& dbm = *m_dbm.load();
  switch (code) {
    case API_FILSEL_REQ: {
      auto frame = Frame<UDM_PKT_FILSEL_REQ_NEW>(packet, route);
      dbm.SelectFile(&frame, key);
      break;
    }
    case API_FILINS_REQ: {
      auto frame = Frame<UDM_PKT_FILINS_REQ_NEW>(packet, route);
      dbm.InsertFile(&frame, key);
      break;
    }
    case API_FILMOV_REQ:
    case API_FILRNM_REQ: {
      // Filled field by field rather than through Frame, because one metadata record serves both
      // requests and is laid out like neither.
      UDM_PKT_FILUPD_REQ_NEW frame{};
      frame.head.Set(route.version, route.udmCode, GetFixedPrefix<API_PKT>(packet).callbackid,
                     BodyLength<UDM_PKT_FILUPD_REQ_NEW>());
      // Read through the move's record for a rename too, since the auth part follows the header in
      // both.
      frame.auth = GetFixedPrefix<API_PKT_FILMOV_REQ>(packet).auth;
      frame.flag = 1;
      // Exactly one of move_flag and rename_flag is set, and it tells which fields count. A move
      // leaves the name empty, a rename leaves p_no at 0.
      if (code == API_FILMOV_REQ) {
        const auto request = GetFixedPrefix<API_PKT_FILMOV_REQ>(packet);
        frame.move_flag = 1;
        frame.usr_fileno = request.usr_fileno;
        frame.p_no = request.p_no;
      } else {
        const auto request = GetFixedPrefix<API_PKT_FILRNM_REQ>(packet);
        frame.rename_flag = 1;
        frame.usr_fileno = request.usr_fileno;
        PutWideText(frame.name, GetWideText(request.name));
      }
      dbm.UpdateFile(&frame, key);
      break;
    }
    case API_FILMTM_REQ: {
      auto frame = Frame<UDM_PKT_UPDMTM_REQ>(packet, route);
      dbm.UpdateModifyTime(&frame, key);
      break;
    }
    case API_FILDEL_REQ: {
      auto frame = Frame<UDM_PKT_FILDEL_REQ_REV1>(packet, route);
      dbm.DeleteFileREV1(&frame, key);
      break;
    }
    case API_FILDST_REQ: {
      auto frame = Frame<UDM_PKT_FILDST_REQ>(packet, route);
      dbm.DestroyFile(&frame, key);
      break;
    }
    case API_RCLSEL_REQ: {
      auto frame = Frame<UDM_PKT_RCLSEL_REQ>(packet, route);
      dbm.RecycleBinSelect(&frame, key);
      break;
    }
    case API_RCLDST_REQ: {
      auto frame = Frame<UDM_PKT_RCLDEL_REQ>(packet, route);
      dbm.RecycleBinDelete(&frame, key);
      break;
    }
    case API_RCLEMT_REQ: {
      auto frame = Frame<UDM_PKT_RCLEMT_REQ>(packet, route);
      dbm.RecycleBinEmpty(&frame, key);
      break;
    }
    case API_RCLRCV_REQ: {
      auto frame = Frame<UDM_PKT_RCLRCV_REQ>(packet, route);
      dbm.RecycleBinRecover(&frame, key);
      break;
    }
    case API_FSUSED_REQ: {
      auto frame = Frame<UDM_PKT_FSUSED_REQ_NEW>(packet, route);
      dbm.SelectFSUsed(&frame, key);
      break;
    }
    case API_LOGOUT_REQ: {
      auto frame = Frame<UDM_PKT_TICUPD_REQ>(packet, route);
      dbm.TicketUpdate(&frame, key);
      break;
    }
    case API_MAKPTH_REQ: {
      auto frame = Frame<UDM_PKT_MAKPTH_REQ>(packet, route);
      dbm.MakeRecoverPath(&frame, key);
      break;
    }
    default:
      break;
  }
}

// Each case either puts the record into the map, hands the request on and returns, or breaks with
// a refusal in ret while it still owns the record. The end of the method answers all refusals
// alike.
void CCmdSocket::ProcessFileRequest(std::unique_ptr<_stCmdSockCBData> record, const Packet& packet,
                                    const RequestTexts& texts) {
  const uint32_t key = record->key;
  const uint16_t code = record->code;
  const char* snack = texts.snack.c_str();
  const char* auth = texts.auth.c_str();
  UDM_PKT_SNACK decoded{};

  int ret = 0;
  switch (code) {
    case API_FILOPN_REQ: {
      const auto request = GetFixedPrefix<API_PKT_FILOPN_REQ>(packet);
      record->usr_fileno = request.usr_fileno;
      ret = CheckNegotiated();
      // The mode is either 0 or 1.
      if (ret == 0 && request.write_mode > 1) ret = EngineResult::kBadArgument;
      if (ret == 0) ret = CheckSnack(texts);
      // The signature covers the three values written one after another without separators: file
      // 12, mode 1 and size 500 give "121500". The client must sign the same text in the same
      // order.
      if (ret == 0)
        ret = CUtility::VerifyAuth(snack, auth, decoded, "%llu%d%llu", ull{request.usr_fileno},
                                   static_cast<int>(request.write_mode), ull{request.file_size});
      if (ret != 0) break;
      // Inserted before Open, since the file manager may answer before the call returns.
      m_pending.Map().Insert(key, std::move(record));
      m_fileManager->Open(key, request.usr_fileno, request.file_size, static_cast<int>(request.write_mode),
                          CFileInfo::kStorageTypeServed, 1, u"", snack, auth);
      return;
    }
    case API_FILCLS_REQ: {
      const auto request = GetFixedPrefix<API_PKT_FILCLS_REQ>(packet);
      record->usr_fileno = request.usr_fileno;
      ret = CheckNegotiated();
      if (ret == 0 && request.up_ok_flag > 1) ret = EngineResult::kBadArgument;
      if (ret == 0) ret = CheckSnack(texts);
      // Here the signed text is the file number followed by the flag, so file 12 with flag 1 gives
      // "121".
      if (ret == 0)
        ret = CUtility::VerifyAuth(snack, auth, decoded, "%llu%d", ull{request.usr_fileno},
                                   static_cast<int>(request.up_ok_flag));
      if (ret != 0) break;
      m_pending.Map().Insert(key, std::move(record));
      m_fileManager->Close(key, request.usr_fileno, static_cast<int>(request.up_ok_flag), snack, auth);
      return;
    }
    default: {  // read and write
      const bool write = code == API_FILWRI_REQ;
      const auto request = GetFixedPrefix<API_PKT_FILRED_REQ>(packet);
      // Cannot wrap below zero: ProcessCommand has made sure that attrlen covers the fixed body.
      // For a read, whose length must match exactly, it is 0.
      const uint32_t dataBytes =
          GetFixedPrefix<API_PKT>(packet).attrlen - static_cast<uint32_t>(Body<API_PKT_FILRED_REQ>());
      record->usr_fileno = request.usr_fileno;
      record->pos = request.pos;
      record->block_size = request.block_size;
      ret = CheckNegotiated();
      // This check bounds the copy into the record further down: a write's block must be as long
      // as block_size says and no longer than kApiMaxBlock. A block_size of 4096 with 4000 bytes
      // sent is refused.
      if (ret == 0 && (request.pos < 0 || request.block_size > kApiMaxBlock ||
                       (write && dataBytes != request.block_size)))
        ret = EngineResult::kBadArgument;
      if (ret == 0) ret = CheckSnack(texts);
      // The block of a write starts right after the fixed fields. For a read this is the end of
      // the packet, and nothing is read from it.
      const unsigned char* data = packet.data() + sizeof(API_PKT_FILRED_REQ);
      // A write's own signature and the storage server's signature of its block cover the same
      // bytes: both are digested in one pass.
      const std::string blockText =
          write && ret == 0
              ? m_fileManager->BlockWriteText(request.usr_fileno, snack, request.pos, request.block_size)
              : std::string();
      char blockSignature[CMD5::kHexDigestSize] = {};
      // A read passes no data, so its signature covers the numbers alone: file 12, position 4096
      // and size 512 give "124096512". For a write the block is digested as well, and
      // blockSignature receives the second signature when there is a block text.
      if (ret == 0)
        ret = CUtility::VerifyAuthAndDigest(
            snack, auth, decoded, write ? data : nullptr, write ? static_cast<int>(request.block_size) : 0,
            blockText.empty() ? nullptr : blockText.c_str(), blockSignature, "%llu%lld%u",
            ull{request.usr_fileno}, static_cast<long long>(request.pos), request.block_size);
      if (ret != 0) break;
      // Copied because the file manager may still need the block after this method has returned,
      // when the packet no longer has to exist.
      if (write) std::memcpy(record->data, data, request.block_size);
      // Taken before the record is moved into the map. The move changes the owner, not the
      // address, so the pointer holds as long as the record does. Read fills this buffer, and
      // FileMangerResponse can send from it.
      unsigned char* buffer = record->data;
      m_pending.Map().Insert(key, std::move(record));
      if (write)
        m_fileManager->Write(key, 1, request.usr_fileno, request.pos, request.block_size, buffer, snack, auth,
                             blockSignature);
      else
        m_fileManager->Read(key, 1, request.usr_fileno, request.pos, request.block_size, buffer, snack, auth);
      return;
    }
  }
  // The record goes into the map just so that FileMangerResponse can take it out and send the
  // refusal.
  m_pending.Map().Insert(key, std::move(record));
  FileMangerResponse(key, ret, nullptr, 0);
}

int CCmdSocket::ProcessUpdateSize(std::unique_ptr<_stCmdSockCBData> record, const Packet& packet,
                                  const RequestTexts& texts) {
  const auto request = GetFixedPrefix<API_PKT_UPDATESIZE_REQ>(packet);
  // The checks run as for a file call, and the signature covers the file number followed by the
  // size. On a refusal the record never reaches the map and is freed on return.
  int ret = CheckNegotiated();
  if (ret == 0) ret = CheckSnack(texts);
  UDM_PKT_SNACK decoded{};
  if (ret == 0)
    ret = CUtility::VerifyAuth(texts.snack.c_str(), texts.auth.c_str(), decoded, "%llu%llu",
                               ull{request.usr_fileno}, ull{request.size});
  // A size update has no reply, taken or refused: a refusal is only logged.
  if (ret != 0) return ret;

  UDM_PKT_UPDATESIZE_REQ update{};
  update.head.Set(kUdmOldVersion, kApiUpdateSizeCode, request.head.callbackid,
                  BodyLength<UDM_PKT_UPDATESIZE_REQ>());
  update.usr_fileno = request.usr_fileno;
  update.size = request.size;
  const uint32_t key = record->key;
  // The record lets an answer find its key. ShapeOf has no case for this code, so DBMangerResponse
  // would take the record out and send nothing.
  m_pending.Map().Insert(key, std::move(record));
  m_dbm.load()->UpdateFileSize(&update, key);
  return 0;
}

// Checks the request, brings up the server links if there are none yet and passes the negotiation
// on. The session counts as negotiated only when DBMangerResponse receives result 0.
void CCmdSocket::ProcessNegotiate(uint32_t key, const Packet& packet, const RequestTexts& texts) {
  const auto request = GetFixedPrefix<API_PKT_NEGOTI_REQ>(packet);
  const std::string ticket = GetText(request.ticket);
  const std::string serverInfo = GetText(request.server_info);

  int ret = 0;
  // Once negotiated, both outcomes are refusals; the snack only decides which error the client
  // gets. The running session stays as it is.
  if (m_negotiated)
    ret = CheckSnack(texts) == 0 ? EngineResult::kNegotiatedAlready : EngineResult::kWrongSnack;
  UDM_PKT_SNACK decoded{};
  // The signed text is the ticket followed directly by the server information. The call also fills
  // decoded, whose code is needed for the new signature below.
  if (ret == 0)
    ret = CUtility::VerifyAuth(texts.snack.c_str(), texts.auth.c_str(), decoded, "%s%s", ticket.c_str(),
                               serverInfo.c_str());
  // With the metadata client already set, as after a negotiation the server refused, the links are
  // not brought up again and the request goes straight on.
  if (ret == 0 && !m_dbm.load()) {
    m_dbm = new CDatabaseManager(this);
    if (ProcessServiceInfo(serverInfo, ticket) != 0) {
      DropServerLinks();
      ret = EngineResult::kServersUnreachable;
    } else {
      // Statistics start only once the server links are up, since they are given the metadata
      // client.
      CStatMonitor::Instance()->start(kStatisticsId, kStatisticsPeriodMs, m_dbm.load());
    }
  }
  if (ret != 0) {
    RefuseMetadataRequest(key, API_NEGOTI_REQ, request.head.callbackid, ret);
    return;
  }

  {
    // Stored before Negotiate, because its answer comes on another thread: a success lets the next
    // request be compared with this snack, and a failure clears both texts. Storing them
    // afterwards could undo that clearing.
    std::lock_guard lock(m_sessionMutex);
    m_snack = texts.snack;
    m_ticket = ticket;
  }
  // A new frame, since only the ticket goes to the metadata server and the server information
  // stays here.
  UDM_PKT_NEGOTI_REQ_NEW frame{};
  frame.head.Set(kUdmVersion, UDM_NEGOTI, request.head.callbackid, BodyLength<UDM_PKT_NEGOTI_REQ_NEW>());
  // The client's signature covers the server information, which this frame lacks, so the frame
  // needs its own. With snack "ab", code 7 and ticket "t1" the text is "ab7t1".
  const std::string signature = RequestSignature(nullptr, 0, "%s%d%s", texts.snack.c_str(),
                                                 static_cast<int>(decoded.code), ticket.c_str());
  frame.auth.SetData(texts.snack.c_str(), signature.c_str());
  PutText(frame.ticket, ticket.c_str());
  m_dbm.load()->Negotiate(&frame, key);
}
