/*
 * Serves the command channel from one receive thread, which polls the client connections, hands
 * whole packets to ProcessCommand and closes connections that break, stall or send malformed
 * requests. An eventfd interrupts the poll when a client is added, a reply is queued or serving
 * stops. The code also brings the server links up and down, refreshes the session from a timer and
 * passes size and flag updates to the database manager. Shutdown stops the receive thread and the
 * timer before it takes apart what they use.
 */
#include "CCmdSocket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "ApiPacket.h"
#include "CCmdConnection.h"
#include "CFileManager.h"
#include "CGiftManager.h"
#include "CLocalListenSocket.h"
#include "CPlxFileDataManager.h"
#include "CSysLog.h"
#include "CUFRServiceSocket.h"
#include "CUtility.h"
#include "EngineResult.h"

namespace {

constexpr int kDebug = CSysLog::LOG_DEBUG;
constexpr std::size_t kMaxServiceFields = 32;

// The fields of a '|'-separated text; runs of separators count as one.
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < text.size() && fields.size() < kMaxServiceFields) {
    // Without a further separator find returns npos, which is cut to the text's length so that the
    // last field ends there. The text "a||b" gives the two fields a and b, so an empty field moves
    // the later ones forward.
    const std::size_t end = std::min(text.find('|', start), text.size());
    if (end > start) fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// A decimal port of 1 to 65535, or 0.
unsigned short ParsePort(const std::string& text) {
  // At most five digits keeps the value within 99999, so stoul cannot throw; 70000 gets this far
  // and is turned into 0 below.
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit)) return 0;
  const unsigned long port = std::stoul(text);
  return port <= 65535 ? static_cast<unsigned short>(port) : 0;
}

}  // namespace

std::atomic<long long> CCmdSocket::s_refreshPeriodMs{kRefreshPeriod.count()};

std::atomic<long long> CCmdSocket::s_callTimeoutMs{kCallTimeout.count()};

// The period is read once, when the timer is started, so a change reaches only a timer started
// later.
void CCmdSocket::SetRefreshPeriod(std::chrono::milliseconds period) { s_refreshPeriodMs = period.count(); }

void CCmdSocket::SetCallTimeout(std::chrono::milliseconds timeout) { s_callTimeoutMs = timeout.count(); }

CCmdSocket::CCmdSocket()
    : m_fileManager(std::make_unique<CFileManager>(this, CPlxFileDataManager::Factory())),
      m_giftManager(std::make_unique<CGiftManager>()),
      m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CCmdSocket::~CCmdSocket() {
  // The receive thread and the timer go first, because both work with the database manager and the
  // pending records that are torn down below.
  StopServing();
  StopMetadataClient();
  ReleaseParts();
  delete m_dbm.exchange(nullptr);
  m_pending.Map().Clear();
  std::vector<Connection> clients;
  {
    std::lock_guard lock(m_clientsMutex);
    clients.swap(m_clients);
  }
  for (const Connection& client : clients) client->Close();
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

int CCmdSocket::CreateRecvThread(CLocalListenSocket*) {
  m_fileManager->Start();
  // Set before the thread exists, since OnRecv tests it first and would otherwise return at once.
  m_running = true;
  try {
    m_recvThread = std::thread([this] { OnRecv(); });
  } catch (const std::system_error&) {
    m_running = false;
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. create CreateRecv thread fail", __func__, __LINE__);
    return -1;
  }
  CSysLog::Instance()->SysLog(kDebug, "create CreateRecv thread success");
  return 0;
}

void CCmdSocket::StopServing() {
  // Only the first call does the work; a later one, such as that of the destructor, returns at
  // once.
  if (m_stopped.exchange(true)) return;

  m_running = false;
  // Without this the thread would notice the cleared flag only when its poll ran out.
  Wake();
  if (m_recvThread.joinable()) m_recvThread.join();
  {
    std::lock_guard lock(m_timerMutex);
    // Set under the lock that StartRefreshTimer takes, so no timer can be started once this block
    // has run.
    m_timerStopped = true;
    m_refreshTimer.stop();
  }
  m_refreshTimer.join();
  m_negotiated = false;
  CSysLog::Instance()->SysLog(kDebug, "~CCmdSocket()");
}

void CCmdSocket::StopMetadataClient() {
  if (CDatabaseManager* dbm = m_dbm.load()) dbm->Stop();
}

void CCmdSocket::ReleaseParts() {
  if (!m_fileManager) return;
  m_fileManager->Stop();
  m_fileManager.reset();
  m_giftManager.reset();
  CSysLog::Instance()->SysLog(kDebug, "FileManager Destory Complete..");
}

void CCmdSocket::InsertClientSocket(int fd) {
  auto connection = std::make_shared<CCmdConnection>(fd, [this] { Wake(); });
  if (m_stopped) return;  // the connection closes as it goes
  {
    std::lock_guard lock(m_clientsMutex);
    m_clients.push_back(std::move(connection));
  }
  Wake();
}

std::size_t CCmdSocket::GetClientCount() {
  std::lock_guard lock(m_clientsMutex);
  return m_clients.size();
}

CCmdSocket::Connection CCmdSocket::FirstClient() {
  std::lock_guard lock(m_clientsMutex);
  return m_clients.empty() ? nullptr : m_clients.front();
}

void CCmdSocket::Wake() {
  if (m_wakeFd < 0) return;
  // Wakes add up in the eventfd's counter, so several before the next read cost one pass. If the
  // counter is full the write fails, but the descriptor is readable then anyway.
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

void CCmdSocket::OnClose(const Connection& connection) {
  {
    std::lock_guard lock(m_clientsMutex);
    // Others may still hold the connection: the object lives until they let go, and their sends
    // fail with -EBADF once it is closed.
    std::erase(m_clients, connection);
  }
  connection->Close();
}

void CCmdSocket::OnRecv() {
  std::vector<Connection> connections;
  std::vector<pollfd> waits;
  Packet packet;
  std::chrono::steady_clock::time_point handedOn;  // when the last request was handed on
  std::chrono::steady_clock::time_point pollUntil;
  std::chrono::steady_clock::time_point nextExpiry;
  while (m_running) {
    {
      std::lock_guard lock(m_clientsMutex);
      // The pass works on a copy, so clients added or removed meanwhile do not shift the indexes
      // shared with the poll array.
      connections = m_clients;
    }
    // Entry 0 is the wake descriptor, which is why connection i is found at waits[i + 1] below.
    waits.assign(1, pollfd{m_wakeFd, POLLIN, 0});
    auto deadline = std::chrono::steady_clock::now() + kReceiveWait;
    for (const Connection& connection : connections) {
      // Write readiness is asked for only while replies are queued; an idle socket is nearly
      // always writable and would end every poll at once.
      const short events = connection->HasQueued() ? POLLIN | POLLOUT : POLLIN;
      waits.push_back(pollfd{connection->Fd(), events, 0});
      deadline = std::min(deadline, connection->StallDeadline());
    }
    // Rounded up, so that 0.4 ms left becomes 1 ms; rounding down would give 0 and spin until the
    // deadline.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    int ready = 0;
    // Shortly after a quick request the thread polls without sleeping, so that a client sending
    // requests back to back is answered sooner. Otherwise pollUntil has passed and only the
    // blocking poll below runs.
    while (ready == 0 && std::chrono::steady_clock::now() < pollUntil)
      ready = ::poll(waits.data(), waits.size(), 0);
    if (ready == 0)
      ready = ::poll(waits.data(), waits.size(), static_cast<int>(std::max<long long>(wait.count(), 0)));
    if (ready < 0) {
      // The pause keeps a lasting poll error from turning the loop into a busy one.
      if (errno != EINTR) std::this_thread::sleep_for(kReceiveWait);
      continue;
    }
    if (waits[0].revents) {
      uint64_t count;
      // Reading sets the counter back to zero; left unread, it would make every later poll return
      // immediately.
      [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextExpiry) {
      ExpirePending(now);
      nextExpiry = now + kExpiryCheckPeriod;
    }
    for (std::size_t i = 0; i < connections.size() && m_running; ++i) {
      const Connection& connection = connections[i];
      const short revents = waits[i + 1].revents;
      // Flushing comes before the check for a broken connection, because a failed write here
      // breaks it and it can then be closed in the same pass.
      if (revents & POLLOUT) connection->Flush();
      if (connection->IsBroken()) {
        CSysLog::Instance()->SysLog(kDebug, "%s(%d).. replies not taken, close connection(socket=%d)",
                                    "OnRecv", __LINE__, connection->Fd());
        OnClose(connection);
        continue;
      }
      // Errors and hang-ups count too, not just arriving data: Read then meets the end or the
      // error and reports the connection closed.
      if (revents & ~POLLOUT) {
        switch (connection->Read(packet)) {
          case CCmdConnection::ReadResult::kWaiting:
            break;
          case CCmdConnection::ReadResult::kPacket: {
            // A request seen within twice kRequestPoll of the previous one, on any connection,
            // turns on the sleepless polling. After a longer gap pollUntil is set to the present,
            // which leaves it off.
            const bool quick = now - handedOn < 2 * kRequestPoll;
            const int ret = ProcessCommand(connection, packet);
            handedOn = std::chrono::steady_clock::now();
            pollUntil = quick ? handedOn + kRequestPoll : handedOn;
            if (ret < 0)
              CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ProcessCommand fail(socket_fd=%d)(ret:%d)",
                                          "OnRecv", __LINE__, connection->Fd(), ret);
            // Only a malformed request costs the client its connection; other failures are logged
            // and it stays open.
            if (ret == EngineResult::kMalformed) OnClose(connection);
            // One packet per connection and pass keeps a busy client from holding up the rest.
            // Whatever it has sent beyond that makes the next poll return at once.
            continue;
          }
          case CCmdConnection::ReadResult::kOversized:
            CSysLog::Instance()->SysLog(kDebug, "%s(%d).. oversized packet, close connection(socket=%d)",
                                        "OnRecv", __LINE__, connection->Fd());
            OnClose(connection);
            continue;
          case CCmdConnection::ReadResult::kClosed:
            OnClose(connection);
            continue;
        }
      }
      // The time was taken before the read, so a packet begun in this pass starts later than it
      // and cannot count as stalled.
      if (connection->IsStalled(now)) {
        CSysLog::Instance()->SysLog(kDebug,
                                    "%s(%d).. packet not completed in time, close connection(socket=%d)",
                                    "OnRecv", __LINE__, connection->Fd());
        OnClose(connection);
      }
    }
  }
}

// ---- negotiation and the server links ----

int CCmdSocket::ProcessServiceInfo(const std::string& serverInfo, const std::string& ticket) {
  if (serverInfo.empty()) return -1;
  const std::vector<std::string> fields = SplitFields(serverInfo);
  // A missing field reads as empty and its port as 0, so a text with only two fields ends with -2.
  auto field = [&fields](std::size_t index) { return index < fields.size() ? fields[index] : std::string(); };
  CDatabaseManager* dbm = m_dbm.load();
  const unsigned short udmPort = ParsePort(field(3));
  if (udmPort == 0 || !dbm->Start(field(2).c_str(), udmPort, ticket.c_str())) return -2;
  const unsigned short ufrPort = ParsePort(field(1));
  if (ufrPort == 0 ||
      !CUFRServiceSocket::Instance()->Create(this, field(0).c_str(), ufrPort, kUfrRecvBufSize))
    return -3;

  // Both links come up in the background, so the caller is held here for at most
  // kServiceWaitChecks steps. Stopping the service ends the wait early, also with -4.
  for (int check = 0; check < kServiceWaitChecks && m_running; ++check) {
    if (CUFRServiceSocket::Instance()->GetLinkState() == CUFRServiceSocket::kHelloAccepted &&
        m_udmConnected) {
      CSysLog::Instance()->SysLog(kDebug, "%s(%d)..  Service socket Connection Create..", __func__, __LINE__);
      return 0;
    }
    std::this_thread::sleep_for(kServiceWaitStep);
  }
  CSysLog::Instance()->SysLog(kDebug, "%s(%d)..  Service socket Connection Error..", __func__, __LINE__);
  return -4;
}

void CCmdSocket::DropServerLinks() {
  // Taking the pointer out first means that timer ticks and updates which load it from now on find
  // null and do nothing.
  if (CDatabaseManager* dbm = m_dbm.exchange(nullptr)) {
    dbm->Stop();
    delete dbm;
  }
  m_udmConnected = false;
  CUFRServiceSocket* ufr = CUFRServiceSocket::Instance();
  ufr->ResetCmdSocketPointer();
  ufr->Stop();
  CUFRServiceSocket::ResetInstance();
}

// ---- session refresh ----

void CCmdSocket::StartRefreshTimer() {
  std::lock_guard lock(m_timerMutex);
  // The timer is started once at most, and not again after StopServing.
  if (m_timerStopped || m_timerStarted) return;
  m_timerStarted = true;
  const auto period = std::chrono::milliseconds(s_refreshPeriodMs.load());
  // A period shorter than the default check interval shortens that too, or its end would be
  // noticed late.
  m_refreshTimer.SetCheckInterval(std::min(period, CSyncTimer::kDefaultCheckInterval));
  m_refreshTimer.start(kRefreshTimerId, static_cast<unsigned int>(period.count()), this);
}

void CCmdSocket::OnTimer(unsigned int) {
  CDatabaseManager* dbm = m_dbm.load();
  if (!m_negotiated || !dbm) return;
  auto record = std::make_unique<_stCmdSockCBData>();
  const uint32_t key = m_pending.GetKey();
  record->key = key;
  record->code = UDM_RFRESH;
  // Null when no client is connected; the refresh is sent all the same.
  record->socket = FirstClient();

  UDM_PKT_RFRESH_REQ request{};
  request.head.Set(kUdmVersion, UDM_RFRESH, 0, BodyLength<UDM_PKT_RFRESH_REQ>());
  {
    std::lock_guard lock(m_sessionMutex);
    // Both values are copied under one lock, so the request cannot pair the key of one session
    // with the ticket of another.
    request.auth.SetData(m_snack.c_str(), "");
    PutText(request.ticket, m_ticket.c_str());
  }
  // The record is entered before the request goes out, so that even an immediate answer finds its
  // key.
  m_pending.Map().Insert(key, std::move(record));
  dbm->GetRefreshTime(&request, key);
}

void CCmdSocket::UpdateLocalDBFileSize(unsigned long long userFileNo, unsigned long long size) {
  // With no database manager the update is dropped, not kept for later.
  if (CDatabaseManager* dbm = m_dbm.load()) dbm->UpdateFileSize(userFileNo, size);
}

void CCmdSocket::UpdateUpOkFlag(unsigned long long userFileNo, unsigned int flag) {
  if (CDatabaseManager* dbm = m_dbm.load()) dbm->UpdateUpOkFlag(userFileNo, flag);
}
