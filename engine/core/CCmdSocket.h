// The engine's end of the command channel. It owns the connections the listener accepts, reads
// the requests on one receive thread, checks each one and hands it to the metadata client or to
// the file manager; their results come back through DBMangerResponse and FileMangerResponse,
// which send the replies on the connection the request came from. It runs the negotiation that
// brings up the server links, refreshes the session every 60 s once negotiated and sends the
// stop notice when the metadata server ends the session. Bringing the engine's process-wide
// services down is not its work: CDllInterface stops them between the steps below.
//
// Threads: requests are read and checked on the receive thread; replies are sent from the
// metadata client's and the file layer's threads and from the refresh timer's thread. The
// pending map, the key generator, the client list and the stored session texts are each guarded
// by their own mutex; the flags are atomic. Each reply is written whole under its connection's
// send mutex, never waiting for the peer: what the socket does not take waits in the
// connection's queue, which the receive thread writes out as the peer reads, and a connection
// whose queue is full is closed. The engine stops in steps, each once only: StopServing, StopMetadataClient,
// then (once no other thread calls back) ReleaseParts, then the destructor; the destructor runs any step not
// yet taken.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CDatabaseManager.h"
#include "CFileManagerOwner.h"
#include "CSyncTimer.h"
#include "CmdPendingList.h"

class CCmdConnection;
class CFileManager;
class CGiftManager;
class CLocalListenSocket;

class CCmdSocket : public CSyncTimerHandler, public CDatabaseManagerOwner, public CFileManagerOwner {
 public:
  static constexpr unsigned int kRefreshTimerId = 4000;
  static constexpr std::chrono::milliseconds kRefreshPeriod{60000};
  static constexpr std::chrono::milliseconds kReceiveWait{500};
  // How long after a request the connections are polled for the next before the receive thread
  // sleeps, while each request has come within twice that time of the one before it was handed
  // on (twice, since a request that came while the thread slept is seen only after its late
  // wake): a download's next request follows the reply to the last closely, and a thread woken
  // on a virtual machine whose idle processors halt runs again only tens of microseconds later.
  // Requests that come further apart (an upload's, answered only once the storage server has the
  // block) are not polled for.
  static constexpr std::chrono::microseconds kRequestPoll{200};
  // A request not answered within the client's call time-out is answered with -916 and
  // forgotten: the client has given up on it by then. Reads and writes wait for the file layer,
  // which fills or reads their block until it answers.
  static constexpr std::chrono::milliseconds kCallTimeout{30000};
  // Requests awaiting their answer, on one connection and in all: a request beyond either is
  // answered at once with -916. The client API library keeps one request in flight.
  static constexpr std::size_t kMaxPendingPerConnection = 64;
  static constexpr std::size_t kMaxPending = 1024;
  static constexpr std::chrono::milliseconds kExpiryCheckPeriod{250};
  static constexpr int kServiceWaitChecks = 150;
  static constexpr std::chrono::milliseconds kServiceWaitStep{100};
  static constexpr unsigned int kUfrRecvBufSize = 65551;
  static constexpr unsigned int kStatisticsId = 111;
  static constexpr unsigned int kStatisticsPeriodMs = 600000;

  // Makes the file manager and the peer listener.
  CCmdSocket();
  // Frees the metadata client and closes the connections.
  ~CCmdSocket() override;
  CCmdSocket(const CCmdSocket&) = delete;
  CCmdSocket& operator=(const CCmdSocket&) = delete;

  // Starts the file manager and the receive thread: 0, or -1 when the thread cannot be started.
  int CreateRecvThread(CLocalListenSocket* listener);
  // Ends the receive thread and the refresh timer: no request is read from now on.
  void StopServing();
  // Ends the metadata client's threads; the client itself stays until the destructor.
  void StopMetadataClient();
  // Stops and frees the file manager and the gift manager.
  void ReleaseParts();
  // A connection from the accept thread; the command server owns the descriptor from now on.
  void InsertClientSocket(int fd);

  int DBMangerResponse(unsigned int key, unsigned char* reply, int length) override;
  void IsUdmConnect(bool connected) override { m_udmConnected = connected; }
  int FileMangerResponse(unsigned int key, int ret, const unsigned char* data,
                         unsigned long long size) override;
  void UpdateLocalDBFileSize(unsigned long long userFileNo, unsigned long long size) override;
  void UpdateUpOkFlag(unsigned long long userFileNo, unsigned int flag) override;
  // The session refresh.
  void OnTimer(unsigned int id) override;

  bool IsNegotiated() const { return m_negotiated; }
  // The last refresh time the metadata server reported; 0 before the first refresh.
  uint32_t GetRefreshTime() const { return m_refreshTime; }
  std::size_t GetClientCount();

  // For tests: the refresh period of command servers negotiated from now on.
  static void SetRefreshPeriod(std::chrono::milliseconds period);
  // For tests: the call time-out of every command server from now on.
  static void SetCallTimeout(std::chrono::milliseconds timeout);

 private:
  using Packet = std::vector<uint8_t>;
  using Connection = std::shared_ptr<CCmdConnection>;
  struct RequestTexts;

  // Receiving.
  void OnRecv();
  void OnClose(const Connection& connection);
  void Wake();
  Connection FirstClient();

  // Requests.
  int ProcessCommand(const Connection& connection, const Packet& packet);
  void ProcessMetadataRequest(uint32_t key, uint16_t code, const Packet& packet, const RequestTexts& texts);
  void ProcessFileRequest(std::unique_ptr<_stCmdSockCBData> record, const Packet& packet,
                          const RequestTexts& texts);
  void ProcessNegotiate(uint32_t key, const Packet& packet, const RequestTexts& texts);
  // The listing cache's size of a file, for a signed request of the session: 0, or the refusal.
  int ProcessUpdateSize(std::unique_ptr<_stCmdSockCBData> record, const Packet& packet,
                        const RequestTexts& texts);
  int ProcessServiceInfo(const std::string& serverInfo, const std::string& ticket);
  void DropServerLinks();
  // -930 unless negotiated.
  int CheckNegotiated();
  // -922 unless the request carries the snack of the negotiation.
  int CheckSnack(const RequestTexts& texts);
  // Answers a metadata-bound request with the result alone, as if the metadata client had.
  void RefuseMetadataRequest(uint32_t key, uint16_t apiCode, uint32_t callbackid, int ret);
  // True when the connection, or the engine, has as many requests awaiting their answer as it takes.
  bool PendingLimitReached(const Connection& connection);
  // Answers the request with -916 instead of handing it on (nothing for a size update or a
  // refresh, which have no reply); returns -916.
  int AnswerNotServed(std::unique_ptr<_stCmdSockCBData> record);
  // Answers the requests that waited longer than the call time-out.
  void ExpirePending(std::chrono::steady_clock::time_point now);

  // Replies.
  void HandleRefreshReply(const _stCmdSockCBData& record, int ret, uint32_t refreshTime);
  void AfterListingPage(std::atomic<bool>& inProgress, int more);
  void ResetListingCache();
  // Logs the reply and sends it on the record's connection: the bytes sent, or -4.
  // detailedFailure: a failed send logs its size and errno too (the file replies do).
  int SendReply(const _stCmdSockCBData& record, const Packet& reply, const char* caller,
                bool detailedFailure);
  void StartRefreshTimer();

  static std::atomic<long long> s_refreshPeriodMs;
  static std::atomic<long long> s_callTimeoutMs;

  CmdPendingList m_pending;
  std::unique_ptr<CFileManager> m_fileManager;
  std::unique_ptr<CGiftManager> m_giftManager;
  std::atomic<CDatabaseManager*> m_dbm{nullptr};

  std::mutex m_clientsMutex;
  std::vector<Connection> m_clients;
  int m_wakeFd = -1;
  std::thread m_recvThread;

  std::mutex m_timerMutex;  // guards starting the refresh timer against stopping it
  bool m_timerStopped = false;
  bool m_timerStarted = false;
  CSyncTimer m_refreshTimer;

  std::mutex m_sessionMutex;  // guards the stored snack and ticket
  std::string m_snack;
  std::string m_ticket;

  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stopped{false};
  std::atomic<bool> m_udmConnected{false};
  std::atomic<bool> m_negotiated{false};
  std::atomic<bool> m_listing{false};
  std::atomic<bool> m_binListing{false};
  std::atomic<bool> m_resetDeferred{false};
  std::atomic<uint32_t> m_refreshTime{0};
};
