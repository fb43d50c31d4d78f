/*
 * Keeps an accept chain going: one socket waits in accept, and when a peer arrives it is kept or
 * turned away and a new socket is armed on the same port. Sockets reach the manager through a
 * shared link that the constructor fills and the destructor clears. Their block and bitmap queries
 * are answered from the process-wide resource manager. Accepted and reverse connections share one
 * socket manager, so reverse ones also count when the next accept is judged.
 */
#include "CGiftManager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "CResourceManager.h"
#include "CSysLog.h"
#include "CUtility.h"

namespace {
constexpr int kDebug = CSysLog::LOG_DEBUG;
}

CGiftManager::CGiftManager(std::chrono::milliseconds idleLimit) : m_idleLimit(idleLimit) {
  // Set before the first AcceptPeer, since an accept may complete on the I/O thread while this
  // constructor still runs.
  m_link->manager = this;
  // A port found free may be taken by another program before the bind: draw another.
  for (int attempt = 0; attempt < kListenAttempts && m_localPort == 0; ++attempt) {
    const unsigned short port = CUtility::GetRandomPort();
    if (port == 0) break;
    if (AcceptPeer(NewSocket(CDataSocket::kModeGiftAccepted), port)) m_localPort = port;
  }
  if (m_localPort == 0)
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. no port to listen on", "CGiftManager", __LINE__);
}

CGiftManager::~CGiftManager() {
  // No accept may attach a socket, and no socket event may reach this object, once it goes.
  Halt();
  {
    // Waits for a socket's call in progress to finish; later callers see a null manager. The lock
    // is released before the sockets are closed, as they take the same mutex to call in.
    std::lock_guard lock(m_link->mutex);
    m_link->manager = nullptr;
  }
  m_socketManager->CloseAllSocket(true);
  m_socketManager.reset();
}

std::shared_ptr<CGiftDataSocket> CGiftManager::NewSocket(unsigned int mode, unsigned int reverseKey) {
  const auto idleLimit = mode == CDataSocket::kModeGiftAccepted ? m_idleLimit : std::chrono::milliseconds{};
  return std::make_shared<CGiftDataSocket>(m_link, CUtility::GetSocketID(), mode, reverseKey, idleLimit);
}

void CGiftManager::OnAccept(std::shared_ptr<CAsyncTcpSocket> peer) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ", "OnAccept", __LINE__);
  const auto socket = std::dynamic_pointer_cast<CGiftDataSocket>(peer);
  if (!socket) return;
  // Neither count includes the new socket yet, hence >= below: with 15 kept from its address it
  // becomes the 16th, with 16 it is turned away.
  const unsigned int kept = m_socketManager->GetSocketCnt();
  const unsigned int keptOfAddress = m_socketManager->GetSocketCntTo(socket->GetPeerAddress());
  if (kept >= kMaxPeers || keptOfAddress >= kMaxPeersPerAddress) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. %u peers connected, %u of its address, turn the next away",
                                "OnAccept", __LINE__, kept, keptOfAddress);
    socket->TurnAway();
  } else {
    m_socketManager->AttatchDataSocket(socket);
  }
  // Needed after both outcomes: without a new waiting socket no further peer would be accepted.
  AcceptPeer(NewSocket(CDataSocket::kModeGiftAccepted), m_localPort);
}

void CGiftManager::OnSocketClose(unsigned int socketId) {
  m_socketManager->DattatchDataSocket(m_socketManager->GetDataSocket(socketId));
}

bool CGiftManager::ReadResource(unsigned long long fileNo, unsigned long long offset, unsigned int size,
                                unsigned char* buffer, unsigned int& n) {
  n = 0;
  // Rounds down, so data starts at the block's start: offset 131077 gives block 2.
  const unsigned long long block = offset / kBlockSize;
  // Without this check, offset 2^48 would give block 2^32, which narrows to 0 and would read the
  // wrong block.
  if (block > std::numeric_limits<unsigned int>::max()) return false;
  CResourceManager* resources = CResourceManager::GetInstance();
  if (!resources->HasBlock(fileNo, static_cast<unsigned int>(block))) return false;
  n = resources->Load(fileNo, static_cast<unsigned int>(block), std::min(size, kBlockSize),
                      reinterpret_cast<char*>(buffer));
  return n > 0;
}

bool CGiftManager::ReadBitmapInfo(unsigned long long fileNo, unsigned char* buffer, unsigned short& length) {
  const std::string bitmap = CResourceManager::GetInstance()->GetBitmapInfo(fileNo);
  // Capped before narrowing: 600,000 blocks need 75,000 bytes, which the cast alone would turn
  // into 9,464.
  length =
      static_cast<unsigned short>(std::min<std::size_t>(bitmap.size(), CGiftDataSocket::kMaxBitmapBytes));
  std::memcpy(buffer, bitmap.data(), length);
  return true;
}

bool CGiftManager::IsExistFileNo(unsigned long long fileNo) {
  return CResourceManager::GetInstance()->HasFile(fileNo);
}

void CGiftManager::ReverseConn(const ST_DRD_IP_INFO& peer, int key) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ", "ReverseConn", __LINE__);
  const std::shared_ptr<CGiftDataSocket> socket =
      NewSocket(CDataSocket::kModeGiftReverse, static_cast<unsigned int>(key));
  // Attached first, so that a connect failing at once finds it to detach.
  m_socketManager->AttatchDataSocket(socket);
  socket->ConnectTo(CUtility::inet_n2a(static_cast<int>(peer.address)),
                    static_cast<unsigned short>(peer.port), 0, 0);
}
