#include "CDatabaseManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ByteCoding.h"
#include "CMD5.h"
#include "CStatMonitor.h"
#include "CSysLog.h"
#include "CUtility.h"
#include "EngineResult.h"

namespace {

constexpr int kDebug = CSysLog::LOG_DEBUG;
constexpr int kAnswerFixed = 28;          // header, ret, count, more
constexpr std::size_t kWireEntries = 32;  // server listings: the packed entries start here

UDM_PKT_HEAD HeadOf(const std::vector<uint8_t>& bytes) { return GetFixed<UDM_PKT_HEAD>(bytes, 0); }

void SetHead(std::vector<uint8_t>& bytes, uint16_t version, uint16_t code, uint32_t key) {
  UDM_PKT_HEAD head;
  head.Set(version, code, key, static_cast<uint32_t>(bytes.size() - kPacketHeaderSize));
  PutFixed(bytes, 0, head);
}

// Body length of the normal reply to each request the client sends.
uint32_t ReplyBodyLength(uint16_t requestCode) {
  switch (requestCode) {
    case UDM_NEGOTI:
      return BodyLength<UDM_PKT_NEGOTI_RES>();
    case UDM_FILINS:
    case UDM_RCLRCV:
      return BodyLength<UDM_PKT_ITEM_RES>();
    case UDM_FILUPD:
    case UDM_FILDEL:
    case UDM_FILDST:
    case UDM_RCLDEL:
    case UDM_MAKPTH:
      return BodyLength<UDM_PKT_FILENO_RES>();
    case UDM_FSUSED:
      return BodyLength<UDM_PKT_FSUSED_RES>();
    case UDM_RFRESH:
      return BodyLength<UDM_PKT_RFRESH_RES>();
    case UDM_FILDEL_REV1:
      return BodyLength<UDM_PKT_FILDEL_RES_REV1>();
    case UDM_FILSEL:
    case UDM_RCLSEL:
      return 12;
    default:
      return 4;
  }
}

// The file number a removal names, kept with the pending request.
std::vector<uint8_t> SavedFileNo(uint64_t fileNo) {
  std::vector<uint8_t> saved(sizeof fileNo);
  PutFixed(saved, 0, fileNo);
  return saved;
}

// A reply made here for a request that got none: its normal length, the given ret, zeros.
std::vector<uint8_t> MadeUpReply(uint16_t requestCode, uint32_t key, int32_t ret) {
  std::vector<uint8_t> reply(kPacketHeaderSize + ReplyBodyLength(requestCode), 0);
  SetHead(reply, kUdmVersion, UdmReplyCode(requestCode), key);
  PutFixed(reply, 16, ret);
  return reply;
}

// Lower-case MD5 hex of the snack text, its code and the fields printed with format, into the
// request's auth field. -926 when the snack does not decode.
template <typename... Fields>
int Sign(UDM_PKT_AUTH& auth, const char* format, Fields... fields) {
  char snackText[sizeof auth.snack + 1] = {};
  std::memcpy(snackText, auth.snack, sizeof auth.snack);
  UDM_PKT_SNACK snack{};
  if (CUtility::DecSnackData(snackText, snack) != 0) return EngineResult::kSnackDecode;
  char text[1024];
  std::snprintf(text, sizeof text, format, snackText, static_cast<int>(snack.code), fields...);
  char digest[CMD5::kHexDigestSize];
  CMD5().Encrypt(text, digest);
  PutText(auth.auth, digest);
  return 0;
}

}  // namespace

// How folder listings and recycle-bin listings differ; the paging logic is shared.
struct CDatabaseManager::FolderKind {
  using Request = UDM_PKT_FILSEL_REQ_NEW;
  using Item = UDM_FILEINFO_ITEM_NEW;
  static constexpr uint16_t kCode = UDM_FILSEL;
  static constexpr std::size_t kPackedHead = kPackedEntryHead;
  static constexpr const char* kName = "SelectFile";

  static int Lookup(CLocalDB& cache, const Request& request, std::vector<uint8_t>& answer) {
    return cache.SelectFile_LDB(request, answer);
  }
  static void DropContinuationWithoutNext(Request& request) {
    if (request.has_next == 0) std::memset(request.name_next, 0, sizeof request.name_next);
  }
  static bool AsksForPageOrLimit(const Request& request) { return request.has_next || request.limit; }
  static void RewriteFromStart(Request& request) {
    request.limit = 0;
    std::memset(request.name_next, 0, sizeof request.name_next);
    request.has_next = 1;
  }
  static int Resign(Request& request) {
    return Sign(request.auth, "%s%d%llu%u", static_cast<unsigned long long>(request.p_no),
                static_cast<unsigned>(request.limit));
  }
  static void ContinueAfter(Request& request, const Item& last) {
    request.has_next = 1;
    std::memcpy(request.name_next, last.name, sizeof request.name_next);
  }
  static int Unpack(const uint8_t* data, std::size_t length, int count, Item* out) {
    return UnpackFileInfoNew(data, length, count, out);
  }
  static void Save(CLocalDB& cache, const Item* items, int count) { cache.SaveFileList(items, count); }
  static void MarkLoading(CLocalDB& cache, const Request& request) { cache.InsertMoreFake(request.p_no); }
  static void UnmarkLoading(CLocalDB& cache, const Request& request) { cache.DeleteMoreFake(request.p_no); }
  static void MarkEmpty(CLocalDB& cache, const Request& request) { cache.InsertEmptyFake(request.p_no); }
  static void Forget(CLocalDB& cache, const Request& request) { cache.ForgetFolder(request.p_no); }
};

struct CDatabaseManager::BinKind {
  using Request = UDM_PKT_RCLSEL_REQ;
  using Item = UDM_FILEINFO_ITEM_DEL;
  static constexpr uint16_t kCode = UDM_RCLSEL;
  static constexpr std::size_t kPackedHead = kPackedBinEntryHead;
  static constexpr const char* kName = "RecycleBinSelect";

  static int Lookup(CLocalDB& cache, const Request& request, std::vector<uint8_t>& answer) {
    return cache.RecycleBinSelect_LDB(request.head.key, request.limit, request.has_next, request.fno_next,
                                      answer);
  }
  static void DropContinuationWithoutNext(Request& request) {
    if (request.has_next == 0) request.fno_next = 0;
  }
  static bool AsksForPageOrLimit(const Request& request) { return request.has_next || request.limit; }
  static void RewriteFromStart(Request& request) {
    request.limit = 0;
    request.has_next = 0;
    request.fno_next = 0;
  }
  static int Resign(Request& request) {
    return Sign(request.auth, "%s%d%u%llu", static_cast<unsigned>(request.limit),
                static_cast<unsigned long long>(request.fno_next));
  }
  static void ContinueAfter(Request& request, const Item& last) {
    request.has_next = 1;
    request.fno_next = last.usr_fileno;
  }
  static int Unpack(const uint8_t* data, std::size_t length, int count, Item* out) {
    return UnpackFileInfoDel(data, length, count, out);
  }
  static void Save(CLocalDB& cache, const Item* items, int count) {
    cache.SaveFileList_RecycleBin(items, count);
  }
  static void MarkLoading(CLocalDB& cache, const Request&) { cache.InsertMoreFake_RecycleBin(); }
  static void UnmarkLoading(CLocalDB& cache, const Request&) { cache.DeleteMoreFake_RecycleBin(); }
  static void MarkEmpty(CLocalDB& cache, const Request&) { cache.InsertEmptyFake_RecycleBin(); }
  static void Forget(CLocalDB& cache, const Request&) { cache.ForgetRecycleBin(); }
};

std::atomic<long long> CDatabaseManager::s_loadingWaitStepMs{kLoadingWaitStep.count()};

void CDatabaseManager::SetLoadingWaitStep(std::chrono::milliseconds step) {
  s_loadingWaitStepMs = step.count();
}

CDatabaseManager::CDatabaseManager(CDatabaseManagerOwner* owner, std::chrono::milliseconds reconnectInterval)
    : m_owner(owner), m_socket(reconnectInterval) {
  m_socket.SetParent(this);
}

CDatabaseManager::~CDatabaseManager() {
  m_owner = nullptr;
  m_socket.SetParent(nullptr);
  Stop();
  m_pending.Reset();
}

bool CDatabaseManager::Start(const char* host, unsigned short port, const char* ticket) {
  m_stopped = false;
  m_host = host ? host : "";
  m_port = port;
  {
    std::lock_guard lock(m_negotiationMutex);
    m_ticket = ticket ? ticket : "";
  }
  return m_socket.Create(m_host.c_str(), m_port);
}

void CDatabaseManager::Stop() {
  if (m_stopped.exchange(true)) return;
  m_socket.Stop();
}

void CDatabaseManager::OnUdmConnect(bool connected) {
  if (!connected) FailRequestsOfLostConnection();
  if (m_owner) m_owner->IsUdmConnect(connected);
}

// No reply can come for what was sent on a connection that is gone, so every pending request is
// answered -916 now rather than left to the client API's own time limit. The cache forgets the
// tree and the used bytes: whether the server carried out a change before the link dropped is
// unknown, and a server that comes back (restarted, restored, cleaned up) need not hold what it
// held before, so nothing listed before the loss is answered again until the server lists it anew.
void CDatabaseManager::FailRequestsOfLostConnection() {
  for (auto& record : m_pending.TakeAll()) Fail(*record);
  m_localDB.ResetFileTbl();
  m_localDB.ResetRecycleBin();
}

// Files the request under a new key (written into its header, check recomputed) and queues it.
void CDatabaseManager::RegisterAndSend(UDM_PKT_HEAD* request, unsigned int callId,
                                       std::vector<uint8_t> saved) {
  auto record = std::make_unique<DBM_CALLBACK_DATA>();
  record->code = request->code;
  record->callerKey = request->key;
  record->callId = callId;
  record->saved = std::move(saved);
  request->key = m_pending.Push(std::move(record));
  request->check = request->ComputeCheck();
  SendCommand(request);
}

void CDatabaseManager::SendCommand(const UDM_PKT_HEAD* request) {
  unsigned int size = kPacketHeaderSize + (request->length & 0xFFFF);
  // A refused packet comes back through the time-out path.
  if (!m_socket.SendCommand(reinterpret_cast<const unsigned char*>(request), size, kSendLimitMs))
    ProcessSendTimeout(reinterpret_cast<unsigned char*>(const_cast<UDM_PKT_HEAD*>(request)));
}

bool CDatabaseManager::GetNogotiateInfo(std::vector<uint8_t>& data) {
  std::lock_guard lock(m_negotiationMutex);
  data = m_negotiation;
  return m_negotiated != 0;
}

void CDatabaseManager::Answer(unsigned int callId, std::vector<uint8_t>& packet) {
  if (callId == 0 || !m_owner) return;
  m_owner->DBMangerResponse(callId, packet.data(), static_cast<int>(packet.size()));
}

void CDatabaseManager::AnswerEmptyListing(uint16_t code, unsigned int callId, uint32_t key, int32_t ret) {
  std::vector<uint8_t> answer(kAnswerFixed, 0);
  SetHead(answer, kUdmVersion, UdmReplyCode(code), key);
  PutFixed(answer, 16, ret);
  Answer(callId, answer);
}

void CDatabaseManager::PassOn(std::vector<uint8_t>& reply, const DBM_CALLBACK_DATA& record) {
  UDM_PKT_HEAD head = HeadOf(reply);
  head.key = record.callerKey;
  head.check = head.ComputeCheck();
  PutFixed(reply, 0, head);
  Answer(record.callId, reply);
}

// ---- requests ----

void CDatabaseManager::Negotiate(UDM_PKT_NEGOTI_REQ_NEW* request, unsigned int callId) {
  std::string ticket = GetText(request->ticket);
  {
    std::lock_guard lock(m_negotiationMutex);
    if (m_negotiated && ticket == m_ticket) {
      std::vector<uint8_t> answer(kPacketHeaderSize);
      answer.insert(answer.end(), m_negotiation.begin(), m_negotiation.end());
      SetHead(answer, kUdmVersion, UdmReplyCode(UDM_NEGOTI), request->head.key);
      Answer(callId, answer);
      return;
    }
    m_ticket = ticket;
  }
  m_localDB.ResetFileTbl();
  m_localDB.ResetRecycleBin();
  RegisterAndSend(&request->head, callId);
}

void CDatabaseManager::InsertFile(UDM_PKT_FILINS_REQ_NEW* request, unsigned int callId) {
  RegisterAndSend(&request->head, callId);
}

// The file number is kept for the reply, which names it only when the removal succeeded.
void CDatabaseManager::DeleteFileREV1(UDM_PKT_FILDEL_REQ_REV1* request, unsigned int callId) {
  RegisterAndSend(&request->head, callId, SavedFileNo(request->usr_fileno));
}

void CDatabaseManager::DestroyFile(UDM_PKT_FILDST_REQ* request, unsigned int callId) {
  RegisterAndSend(&request->head, callId, SavedFileNo(request->usr_fileno));
}

void CDatabaseManager::UpdateFile(UDM_PKT_FILUPD_REQ_NEW* request, unsigned int callId) {
  if (!request->move_flag && !request->rename_flag) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(request);
  RegisterAndSend(&request->head, callId, std::vector<uint8_t>(bytes, bytes + sizeof *request));
}

void CDatabaseManager::UpdateModifyTime(UDM_PKT_UPDMTM_REQ* request, unsigned int callId) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(request);
  RegisterAndSend(&request->head, callId, std::vector<uint8_t>(bytes, bytes + sizeof *request));
}

void CDatabaseManager::SelectFile(UDM_PKT_FILSEL_REQ_NEW* request, unsigned int callId, bool force,
                                  const char16_t* nextName) {
  std::function<void(UDM_PKT_FILSEL_REQ_NEW&)> continueAfter;
  if (nextName) {
    continueAfter = [nextName](UDM_PKT_FILSEL_REQ_NEW& r) {
      r.has_next = 1;
      PutWideText(r.name_next, nextName);
    };
  }
  SelectListing<FolderKind>(request, callId, force, continueAfter);
}

void CDatabaseManager::RecycleBinSelect(UDM_PKT_RCLSEL_REQ* request, unsigned int callId, bool force,
                                        uint64_t nextFno) {
  std::function<void(UDM_PKT_RCLSEL_REQ&)> continueAfter;
  if (nextFno) {
    continueAfter = [nextFno](UDM_PKT_RCLSEL_REQ& r) {
      r.has_next = 1;
      r.fno_next = nextFno;
    };
  }
  SelectListing<BinKind>(request, callId, force, continueAfter);
}

template <typename Kind>
void CDatabaseManager::SelectListing(typename Kind::Request* request, unsigned int callId, bool force,
                                     const std::function<void(typename Kind::Request&)>& continueAfter) {
  if (!force) {
    Kind::DropContinuationWithoutNext(*request);
    std::vector<uint8_t> answer;
    for (int waits = 0;; ++waits) {
      int found = Kind::Lookup(m_localDB, *request, answer);
      if (found == CLocalDB::kMiss && waits == 0) break;  // not cached: ask the server
      if (found != CLocalDB::kHit) {
        // The page to continue after is gone, or the fetch this request waited for failed.
        CSysLog::Instance()->SysLog(kDebug, "%s(%d).. listing not in the cache any more(%d)", Kind::kName,
                                    __LINE__, found);
        AnswerEmptyListing(Kind::kCode, callId, request->head.key, EngineResult::kNoReply);
        return;
      }
      int32_t count = GetFixed<int32_t>(answer, 20);
      int32_t more = GetFixed<int32_t>(answer, 24);
      if (count > 0 || more == 0) {
        CStatMonitor::Instance()->AddLocalDBHit();
        Answer(callId, answer);
        return;
      }
      if (waits == kLoadingWaits) {
        CSysLog::Instance()->SysLog(kDebug, "%s(%d).. data.count:%d, data.more:%d", Kind::kName, __LINE__,
                                    count, more);
        AnswerEmptyListing(Kind::kCode, callId, request->head.key, EngineResult::kNoReply);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(s_loadingWaitStepMs.load()));
    }
  }

  CStatMonitor::Instance()->AddRealDBHit();
  const auto* bytes = reinterpret_cast<const uint8_t*>(request);
  std::vector<uint8_t> saved(bytes, bytes + sizeof *request);
  // The whole folder is fetched from its start; the client is answered from the cache.
  if (Kind::AsksForPageOrLimit(*request)) Kind::RewriteFromStart(*request);
  if (continueAfter) continueAfter(*request);
  if (Kind::Resign(*request) != 0) {
    AnswerEmptyListing(Kind::kCode, callId, request->head.key, EngineResult::kSnackDecode);
    return;
  }
  RegisterAndSend(&request->head, callId, std::move(saved));
}

void CDatabaseManager::RecycleBinDelete(UDM_PKT_RCLDEL_REQ* request, unsigned int callId) {
  RegisterAndSend(&request->head, callId);
}

void CDatabaseManager::RecycleBinEmpty(UDM_PKT_RCLEMT_REQ* request, unsigned int callId) {
  RegisterAndSend(&request->head, callId);
}

void CDatabaseManager::RecycleBinRecover(UDM_PKT_RCLRCV_REQ* request, unsigned int callId) {
  RegisterAndSend(&request->head, callId);
}

void CDatabaseManager::MakeRecoverPath(UDM_PKT_MAKPTH_REQ* request, unsigned int callId) {
  RegisterAndSend(&request->head, callId);
}

void CDatabaseManager::TicketUpdate(UDM_PKT_TICUPD_REQ* request, unsigned int callId) {
  RegisterAndSend(&request->head, callId);
}

void CDatabaseManager::GetRefreshTime(UDM_PKT_RFRESH_REQ* request, unsigned int callId) {
  RegisterAndSend(&request->head, callId);
}

void CDatabaseManager::SelectFSUsed(UDM_PKT_FSUSED_REQ_NEW* request, unsigned int callId) {
  if (m_localDB.IsReloadFSUsed()) {
    RegisterAndSend(&request->head, callId);
    return;
  }
  uint64_t capacity = m_localDB.GetFSCapacity();
  UDM_PKT_FSUSED_RES answer{};
  answer.head.Set(kUdmVersion, UdmReplyCode(UDM_FSUSED), request->head.key, BodyLength<UDM_PKT_FSUSED_RES>());
  answer.used_size = std::min(m_localDB.GetFSUsed(), capacity);
  answer.capa_size = capacity;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&answer);
  std::vector<uint8_t> packet(bytes, bytes + sizeof answer);
  Answer(callId, packet);
}

void CDatabaseManager::UpdateFileSize(UDM_PKT_UPDATESIZE_REQ* request, unsigned int callId) {
  int found = m_localDB.UpdateFileSize(request->usr_fileno, request->size);
  std::vector<uint8_t> answer(kPacketHeaderSize + 4, 0);
  SetHead(answer, kUdmOldVersion, UDM_UPDATESIZE_RES, request->head.key);
  PutFixed(answer, 16, static_cast<int32_t>(found == 0 ? 0 : EngineResult::kUnknownFileResult));
  Answer(callId, answer);
}

void CDatabaseManager::UpdateFileSize(uint64_t fileNo, uint64_t size) {
  m_localDB.UpdateFileSize(fileNo, size);
}

void CDatabaseManager::UpdateUpOkFlag(uint64_t fileNo, uint32_t flag) {
  m_localDB.UpdateUpOkFlag(fileNo, flag);
}

void CDatabaseManager::ResetLocalDB(UDM_PKT_LDBRESET_REQ*, unsigned int) {
  m_localDB.ResetFileTbl();
  m_localDB.ResetRecycleBin();
  CSysLog::Instance()->SysLog(kDebug, "%s(%d)....", "ResetLocalDB", __LINE__);
}

bool CDatabaseManager::ProcessStatiDataSend(uint64_t netRead, uint64_t peerRead, uint64_t cacheRead,
                                            uint64_t cdsRead, uint32_t realHits, uint32_t localHits) {
  if (!m_socket.IsConnected()) return false;
  UDM_PKT_STATI_REQ record{};
  record.head.Set(kUdmVersion, UDM_STATI, 0, BodyLength<UDM_PKT_STATI_REQ>());
  record.net_read = netRead;
  record.peer_read = peerRead;
  record.cache_read = cacheRead;
  record.cds_read = cdsRead;
  record.real_db_hits = realHits;
  record.local_db_hits = localHits;
  return m_socket.SendCommand(reinterpret_cast<const unsigned char*>(&record), sizeof record, kSendLimitMs);
}

// ---- replies ----

void CDatabaseManager::ProcessResCommand(unsigned char* data, unsigned int length) {
  std::vector<uint8_t> reply(data, data + length);
  UDM_PKT_HEAD head = HeadOf(reply);
  if (head.key == 0) {
    // Only a negotiation reply may come without a pending request.
    if (head.code != UdmReplyCode(UDM_NEGOTI)) {
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. reply without key dropped(code=%d)", "ProcessResCommand",
                                  __LINE__, head.code);
      return;
    }
    DBM_CALLBACK_DATA record;
    record.code = UDM_NEGOTI;
    Dispatch(reply, length, record);
    return;
  }
  std::unique_ptr<DBM_CALLBACK_DATA> record = m_pending.Pop(head.key);
  if (!record) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. no request for key %u", "ProcessResCommand", __LINE__,
                                head.key);
    return;
  }
  if (head.check != head.ComputeCheck() || head.code != UdmReplyCode(record->code)) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. reply dropped(code=%d, check=%u, request code=%d)",
                                "ProcessResCommand", __LINE__, head.code, head.check, record->code);
    return;
  }
  Dispatch(reply, length, *record);
}

void CDatabaseManager::ProcessSendTimeout(unsigned char* data) {
  UDM_PKT_HEAD head = GetFixed<UDM_PKT_HEAD>(data);
  std::unique_ptr<DBM_CALLBACK_DATA> record = m_pending.Pop(head.key);
  if (record) Fail(*record);
}

// Runs the request's handler with a reply made here: its normal length, ret -916, zeros.
void CDatabaseManager::Fail(DBM_CALLBACK_DATA& record) {
  std::vector<uint8_t> reply = MadeUpReply(record.code, 0, EngineResult::kNoReply);
  Dispatch(reply, static_cast<unsigned int>(reply.size()), record);
}

// An item the server says it does not hold is gone, whatever the cache still lists (another
// device removed it): a listing from the cache must not offer it again, nor a later item of the
// same name stand behind it. Where it went (the bin, or for good) is not known here, so the bin
// and the used bytes are asked of the server again.
void CDatabaseManager::ForgetItemTheServerLacks(int32_t ret, const DBM_CALLBACK_DATA& record) {
  if (ret != EngineResult::kNoSuchItem || record.saved.size() != sizeof(uint64_t)) return;
  m_localDB.DeleteFile(GetFixed<uint64_t>(record.saved, 0), false);
  m_localDB.ResetRecycleBin();
  m_localDB.ReloadFSUsed();
}

void CDatabaseManager::Dispatch(std::vector<uint8_t>& reply, unsigned int length, DBM_CALLBACK_DATA& record) {
  if (record.code == UDM_FILSEL) return ProcessListing<FolderKind>(reply, length, record);
  if (record.code == UDM_RCLSEL) return ProcessListing<BinKind>(reply, length, record);

  int32_t ret = GetFixed<int32_t>(reply, 16);
  std::size_t normal = kPacketHeaderSize + ReplyBodyLength(record.code);
  if (reply.size() < kPacketHeaderSize + 4 || (ret == 0 && reply.size() < normal)) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. reply too short(code=%d, size=%u)", "ProcessResCommand",
                                __LINE__, record.code, length);
    reply = MadeUpReply(record.code, 0, EngineResult::kNoReply);
    ret = EngineResult::kNoReply;
  }
  // What the command server reads of a reply is always there, zero where the server sent less.
  if (reply.size() < normal) reply.resize(normal, 0);

  switch (record.code) {
    case UDM_NEGOTI: {
      std::lock_guard lock(m_negotiationMutex);
      if (ret == 0) {
        m_negotiated = 1;
        m_negotiation.assign(reply.begin() + 16, reply.begin() + 16 + BodyLength<UDM_PKT_NEGOTI_RES>());
      } else {
        m_negotiated = 0;
        if (ret == EngineResult::kRefreshRefused)
          PutFixed(reply, 16, int32_t{EngineResult::kNegotiatedAlready});
      }
      break;
    }
    case UDM_FILINS:
      if (ret == 0) m_localDB.InsertFile(GetFixed<UDM_FILEINFO_ITEM_NEW>(reply, 20));
      break;
    case UDM_FILUPD: {
      UDM_PKT_FILUPD_REQ_NEW saved;
      if (ret == 0 && record.saved.size() == sizeof saved) {
        saved = GetFixed<decltype(saved)>(record.saved.data());
        m_localDB.UpdateFile(GetFixed<uint64_t>(reply, 20), saved);
      }
      break;
    }
    case UDM_FSUSED:
      if (ret == 0) {
        uint64_t used = GetFixed<uint64_t>(reply, 20);
        m_localDB.Set_FSUsed(used);
        if (used) m_localDB.Set_FSCapacity(GetFixed<uint64_t>(reply, 28));
      }
      break;
    case UDM_TICUPD:
      if (ret == EngineResult::kOtherTicket) PutFixed(reply, 16, int32_t{0});
      break;
    case UDM_UPDMTM: {
      UDM_PKT_UPDMTM_REQ saved;
      if (ret == 0 && record.saved.size() == sizeof saved) {
        saved = GetFixed<decltype(saved)>(record.saved.data());
        m_localDB.UpdateModifyTime(saved.usr_fileno, saved.modify_tm);
      }
      break;
    }
    case UDM_FILDEL:
      // The older delete moves the file into the bin without telling what the bin now holds.
      if (ret == 0) {
        m_localDB.DeleteFile(GetFixed<uint64_t>(reply, 20), false);
        m_localDB.ResetRecycleBin();
      }
      break;
    case UDM_FILDST:
      if (ret == 0) m_localDB.DeleteFile(GetFixed<uint64_t>(reply, 20), true);
      ForgetItemTheServerLacks(ret, record);
      break;
    case UDM_RCLDEL:
      if (ret == 0) m_localDB.DeleteFile_RecycleBin(GetFixed<uint64_t>(reply, 20), true);
      break;
    case UDM_RCLEMT:
      if (ret == 0) m_localDB.ResetRecycleBin();
      break;
    case UDM_RCLRCV:
      if (ret == 0) {
        UDM_FILEINFO_ITEM_NEW restored = GetFixed<UDM_FILEINFO_ITEM_NEW>(reply, 20);
        m_localDB.InsertFile(restored);
        // The bytes stay in use: the entry only moves from the bin back into a folder.
        m_localDB.DeleteFile_RecycleBin(restored.usr_fileno, false);
      }
      break;
    case UDM_MAKPTH:
      if (ret == 0) m_localDB.ResetFileTbl();
      break;
    case UDM_FILDEL_REV1:
      if (ret == 0) {
        UDM_FILEINFO_ITEM_DEL binned = GetFixed<UDM_FILEINFO_ITEM_DEL>(reply, 20);
        m_localDB.DeleteFile(binned.usr_fileno, false);
        m_localDB.InsertFile_RecycleBin(binned);
      }
      ForgetItemTheServerLacks(ret, record);
      break;
    case UDM_RFRESH:
      break;
    default:
      return;  // no handler: dropped
  }
  PassOn(reply, record);
}

template <typename Kind>
void CDatabaseManager::ProcessListing(std::vector<uint8_t>& reply, unsigned int length,
                                      DBM_CALLBACK_DATA& record) {
  using Request = typename Kind::Request;
  using Item = typename Kind::Item;
  Request saved;
  if (record.saved.size() != sizeof saved) {
    AnswerEmptyListing(Kind::kCode, record.callId, record.callerKey, EngineResult::kNoReply);
    return;
  }
  saved = GetFixed<decltype(saved)>(record.saved.data());

  int32_t ret = reply.size() >= kPacketHeaderSize + 4 ? GetFixed<int32_t>(reply, 16) : EngineResult::kNoReply;
  int32_t count = GetFixed<int32_t>(reply, 20);
  int32_t more = GetFixed<int32_t>(reply, 24);
  std::vector<Item> items;
  if (ret == 0) {
    // Every entry must lie inside the frame; "more" with an empty page would never end.
    bool valid = reply.size() >= kPacketHeaderSize + 12 && count >= 0 && !(count == 0 && more == 1);
    if (valid && count > 0) {
      // Each entry takes at least its fixed part: a count the frame cannot hold is refused before
      // room is made for it.
      valid = reply.size() >= kWireEntries &&
              static_cast<std::size_t>(count) <= (reply.size() - kWireEntries) / Kind::kPackedHead;
      if (valid) {
        items.resize(count);
        valid = Kind::Unpack(reply.data() + kWireEntries, reply.size() - kWireEntries, count, items.data()) ==
                count;
      }
    }
    if (!valid) {
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. malformed listing reply(count=%d, more=%d, size=%u)",
                                  Kind::kName, __LINE__, count, more, length);
      ret = EngineResult::kNoReply;
    }
  }
  if (ret != 0) {
    // Nothing of a folder fetched only in part stays behind: the next listing asks the server.
    Kind::Forget(m_localDB, saved);
    // A request that waited for a later page learns that its listing could not be completed.
    const bool laterPage = saved.page_flag == kEnginePageFlag;
    AnswerEmptyListing(Kind::kCode, record.callId, record.callerKey,
                       laterPage ? EngineResult::kNoReply : ret);
    return;
  }

  if (count > 0) {
    // Marked while the page goes in, the last one too: a listing answered from the cache meanwhile
    // sees the entries saved so far with more to follow, never as the whole folder.
    Kind::MarkLoading(m_localDB, saved);
    Kind::Save(m_localDB, items.data(), count);
  } else {
    Kind::MarkEmpty(m_localDB, saved);
  }
  if (more != 1) Kind::UnmarkLoading(m_localDB, saved);

  // The waiting client request is answered from the cache as soon as its page is there.
  unsigned int waiting = record.callId;
  if (waiting) {
    std::vector<uint8_t> answer;
    int found = Kind::Lookup(m_localDB, saved, answer);
    if (found != CLocalDB::kHit) {
      AnswerEmptyListing(Kind::kCode, waiting, record.callerKey, EngineResult::kNoReply);
      waiting = 0;
    } else if (GetFixed<int32_t>(answer, 20) > 0 || GetFixed<int32_t>(answer, 24) == 0) {
      Answer(waiting, answer);
      waiting = 0;
    }
  }
  if (more == 1) {
    const Item& last = items.back();
    saved.page_flag = kEnginePageFlag;
    SelectListing<Kind>(&saved, waiting, true,
                        [&last](Request& request) { Kind::ContinueAfter(request, last); });
  }
}
