// The engine's client of the metadata server. The command server hands it every metadata
// request already framed; it answers listings from the listing cache where it can, otherwise
// sends the request (fetching a whole folder page by page into the cache), applies every
// successful change to the cache and passes each reply back with the identifier of the client
// API request it answers.
//
// Threads: requests arrive on the command server's threads; replies and send time-outs on the
// connection's receive and send threads. The pending map and the cache guard themselves; a
// listing that waits for a folder still loading blocks its caller for up to 9.9 s.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CLocalDB.h"
#include "CMapDBM2UDMPendingReq.h"
#include "CUDMSocket.h"
#include "UdmPacket.h"

// What the metadata client reports to the command server that owns it.
class CDatabaseManagerOwner {
 public:
  virtual ~CDatabaseManagerOwner() = default;
  // A reply in the metadata layout whose +4 holds the client API request's callbackid; key is
  // the call id the request was handed in with.
  virtual int DBMangerResponse(unsigned int key, unsigned char* reply, int length) = 0;
  virtual void IsUdmConnect(bool connected) = 0;
};

class CDatabaseManager {
 public:
  static constexpr unsigned int kSendLimitMs = 5000;
  static constexpr int kLoadingWaits = 99;
  static constexpr std::chrono::milliseconds kLoadingWaitStep{100};
  static constexpr uint8_t kEnginePageFlag = 0x73;

  // For tests: the pause between looks at a folder still loading, in every client from now on.
  static void SetLoadingWaitStep(std::chrono::milliseconds step);

  // reconnectInterval: the connection's pause between connects; tests shorten it.
  explicit CDatabaseManager(CDatabaseManagerOwner* owner,
                            std::chrono::milliseconds reconnectInterval = CServiceSocket::kReconnectInterval);
  ~CDatabaseManager();
  CDatabaseManager(const CDatabaseManager&) = delete;
  CDatabaseManager& operator=(const CDatabaseManager&) = delete;

  bool Start(const char* host, unsigned short port, const char* ticket);
  void Stop();
  bool IsConnected() const { return m_socket.IsConnected(); }

  // Each request operation takes the framed request and the call id (0: nobody waits).
  void Negotiate(UDM_PKT_NEGOTI_REQ_NEW* request, unsigned int callId);
  void InsertFile(UDM_PKT_FILINS_REQ_NEW* request, unsigned int callId);
  void DeleteFileREV1(UDM_PKT_FILDEL_REQ_REV1* request, unsigned int callId);
  void DestroyFile(UDM_PKT_FILDST_REQ* request, unsigned int callId);
  void UpdateFile(UDM_PKT_FILUPD_REQ_NEW* request, unsigned int callId);
  void UpdateModifyTime(UDM_PKT_UPDMTM_REQ* request, unsigned int callId);
  // nextName / nextFno: the engine's own request for the page after that entry.
  void SelectFile(UDM_PKT_FILSEL_REQ_NEW* request, unsigned int callId, bool force = false,
                  const char16_t* nextName = nullptr);
  void RecycleBinSelect(UDM_PKT_RCLSEL_REQ* request, unsigned int callId, bool force = false,
                        uint64_t nextFno = 0);
  void RecycleBinDelete(UDM_PKT_RCLDEL_REQ* request, unsigned int callId);
  void RecycleBinEmpty(UDM_PKT_RCLEMT_REQ* request, unsigned int callId);
  void RecycleBinRecover(UDM_PKT_RCLRCV_REQ* request, unsigned int callId);
  void MakeRecoverPath(UDM_PKT_MAKPTH_REQ* request, unsigned int callId);
  void TicketUpdate(UDM_PKT_TICUPD_REQ* request, unsigned int callId);
  void GetRefreshTime(UDM_PKT_RFRESH_REQ* request, unsigned int callId);
  void SelectFSUsed(UDM_PKT_FSUSED_REQ_NEW* request, unsigned int callId);
  // Answered from the cache without the server: version 16, code 0xD2, ret 0 or -2000.
  void UpdateFileSize(UDM_PKT_UPDATESIZE_REQ* request, unsigned int callId);
  // Cache updates after transfers; no reply.
  void UpdateFileSize(uint64_t fileNo, uint64_t size);
  void UpdateUpOkFlag(uint64_t fileNo, uint32_t flag);
  // Empties both cache tables; the record is not read and nothing is answered.
  void ResetLocalDB(UDM_PKT_LDBRESET_REQ* request, unsigned int callId);
  // Queues the statistics record (key 0, no reply awaited) while connected.
  bool ProcessStatiDataSend(uint64_t netRead, uint64_t peerRead, uint64_t cacheRead, uint64_t cdsRead,
                            uint32_t realHits, uint32_t localHits);

  // From the connection.
  void ProcessResCommand(unsigned char* data, unsigned int length);
  void ProcessSendTimeout(unsigned char* data);
  void OnUdmConnect(bool connected);

  // Whether the last negotiation succeeded; data receives its stored ret and negotiation data.
  bool GetNogotiateInfo(std::vector<uint8_t>& data);

  CLocalDB& LocalDB() { return m_localDB; }
  // The connection, so that tests and fuzzers can give it buffers without starting it and feed
  // it a server's bytes.
  CUDMSocket& Socket() { return m_socket; }

 private:
  static std::atomic<long long> s_loadingWaitStepMs;

  struct FolderKind;
  struct BinKind;

  template <typename Kind>
  void SelectListing(typename Kind::Request* request, unsigned int callId, bool force,
                     const std::function<void(typename Kind::Request&)>& continueAfter);
  template <typename Kind>
  void ProcessListing(std::vector<uint8_t>& reply, unsigned int length, DBM_CALLBACK_DATA& record);

  // Queues a framed request as it is, without filing it.
  void SendCommand(const UDM_PKT_HEAD* request);
  void RegisterAndSend(UDM_PKT_HEAD* request, unsigned int callId, std::vector<uint8_t> saved = {});
  void Dispatch(std::vector<uint8_t>& reply, unsigned int length, DBM_CALLBACK_DATA& record);
  void Fail(DBM_CALLBACK_DATA& record);
  // After a removal the server answered "no such item": the item leaves the cache.
  void ForgetItemTheServerLacks(int32_t ret, const DBM_CALLBACK_DATA& record);
  void FailRequestsOfLostConnection();
  void PassOn(std::vector<uint8_t>& reply, const DBM_CALLBACK_DATA& record);
  void Answer(unsigned int callId, std::vector<uint8_t>& packet);
  void AnswerEmptyListing(uint16_t code, unsigned int callId, uint32_t key, int32_t ret);

  CDatabaseManagerOwner* m_owner;
  std::atomic<bool> m_stopped{true};
  std::string m_host;
  unsigned short m_port = 0;
  CLocalDB m_localDB;
  CUDMSocket m_socket;
  CMapDBM2UDMPendingReq m_pending;

  std::mutex m_negotiationMutex;  // guards the ticket, the flag and the stored reply
  std::string m_ticket;
  uint32_t m_negotiated = 0;
  std::vector<uint8_t> m_negotiation;  // ret and the 48 bytes of negotiation data
};
