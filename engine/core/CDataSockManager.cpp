/*
 * Keeps a list of shared data sockets in the order they were attached, and picks and searches walk
 * it from the front, so an earlier socket wins. A socket leaves the list when it is detached or
 * when CloseAllSocket stops it; CloseSocket only closes it and leaves its entry. Picking does not
 * reserve: m_bUsed is only read here, so two picks in a row return the same socket unless the
 * caller marks it busy in between.
 */
#include "CDataSockManager.h"

#include <algorithm>
#include <iterator>

#include "CSysLog.h"

namespace {
constexpr int kDebug = CSysLog::LOG_DEBUG;
}

CDataSockManager::~CDataSockManager() {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. delete socketmanager<<==>>>", "~CDataSockManager", __LINE__);
}

void CDataSockManager::AttatchDataSocket(const std::shared_ptr<CDataSocket>& socket) {
  if (!socket) return;
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. SocketID:%d", __func__, __LINE__, socket->GetSocketID());
  std::lock_guard lock(m_mutex);
  m_sockets.push_back(socket);
}

// Removes one entry and ignores a socket that is not listed, so detaching twice does no harm.
void CDataSockManager::DattatchDataSocket(const std::shared_ptr<CDataSocket>& socket) {
  if (!socket) return;
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Erase from DataSocket list.. SocketID:%d", __func__, __LINE__,
                              socket->GetSocketID());
  std::lock_guard lock(m_mutex);
  auto it = std::find(m_sockets.begin(), m_sockets.end(), socket);
  if (it == m_sockets.end()) return;
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Erase..", __func__, __LINE__);
  m_sockets.erase(it);
}

void CDataSockManager::CloseSocket(const std::shared_ptr<CDataSocket>& socket, int error) {
  if (!socket) return;
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CloseSocket Event.. SocketID:%d, ErrorCode=%d", __func__,
                              __LINE__, socket->GetSocketID(), error);
  // The error is stored before the close, so that the close event, which runs on another thread,
  // finds it.
  socket->SetError(error);
  socket->Close(true);
}

bool CDataSockManager::CloseAllSocket(bool stop) {
  std::lock_guard lock(m_mutex);
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CloseAllSocket.. Totoal list Count =%d , Stop Type:%d",
                              __func__, __LINE__, static_cast<int>(m_sockets.size()), stop ? 1 : 0);
  bool closing = false;
  // With stop false and the list connecting, connected A, connected B, the first is stopped and
  // removed, A is closed but stays listed, and B is not touched. Emptying the list this way takes
  // one call for each connected socket, with A detached in between.
  while (!m_sockets.empty()) {
    const std::shared_ptr<CDataSocket> socket = m_sockets.front();
    if (!stop && socket->IsConnected()) {
      socket->Close(true);
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CloseAllSocket.. 1", __func__, __LINE__);
      closing = true;
      // The closed socket is still at the front, so without leaving the loop here the next pass
      // would meet it again.
      break;
    }
    socket->Stop();
    socket->ResetParentPointer();
    m_sockets.pop_front();
  }
  if (!stop && !closing)
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CloseAllSocket.. 2", __func__, __LINE__);
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. CloseAllSocket.. Stop Type:%d", __func__, __LINE__,
                              stop ? 1 : 0);
  return closing;
}

unsigned int CDataSockManager::GetSocketCnt() {
  std::lock_guard lock(m_mutex);
  return static_cast<unsigned int>(m_sockets.size());
}

// Counts unready sockets too, as long as they are not busy, so a count above zero does not promise
// that GetDataSocket finds one.
unsigned int CDataSockManager::GetIdleSocketCnt() {
  std::lock_guard lock(m_mutex);
  return static_cast<unsigned int>(
      std::count_if(m_sockets.begin(), m_sockets.end(), [](const auto& socket) { return !socket->m_bUsed; }));
}

std::shared_ptr<CDataSocket> CDataSockManager::GetDataSocket() {
  std::lock_guard lock(m_mutex);
  for (const auto& socket : m_sockets)
    if (socket->InitComplete() && !socket->m_bUsed) return socket;
  return nullptr;
}

std::shared_ptr<CDataSocket> CDataSockManager::GetDataSocket(unsigned int socketId) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ", __func__, __LINE__);
  std::lock_guard lock(m_mutex);
  for (const auto& socket : m_sockets)
    if (socket->GetSocketID() == socketId) return socket;
  return nullptr;
}

// The walk ends at the picked socket, so count covers the holders up to and including it: busy,
// idle, idle gives 2. A null result with a count above zero means that the ready holders are all
// busy.
std::shared_ptr<CDataSocket> CDataSockManager::GetDataSocket(unsigned long long offset, unsigned int& count) {
  std::lock_guard lock(m_mutex);
  count = 0;
  std::shared_ptr<CDataSocket> picked;
  for (const auto& socket : m_sockets) {
    if (!socket->InitComplete() || !socket->IsBlockExist(static_cast<long long>(offset))) continue;
    ++count;
    if (!socket->m_bUsed) {
      picked = socket;
      break;
    }
  }
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. RequestOffset =%lld ,Block Exist Socket Count :%d", __func__,
                              __LINE__, static_cast<long long>(offset), count);
  return picked;
}

std::vector<std::shared_ptr<CDataSocket>> CDataSockManager::GetOpenOverdueSockets(
    std::chrono::steady_clock::time_point now, std::chrono::seconds limit) {
  std::lock_guard lock(m_mutex);
  // Collected as shared references and left in the list, so the caller can close them after the
  // lock is released.
  std::vector<std::shared_ptr<CDataSocket>> overdue;
  std::copy_if(m_sockets.begin(), m_sockets.end(), std::back_inserter(overdue),
               [&](const auto& socket) { return socket->IsOpenOverdue(now, limit); });
  return overdue;
}

bool CDataSockManager::IsConnectedtoSameIP(unsigned int address) { return GetSocketCntTo(address) > 0; }

unsigned int CDataSockManager::GetSocketCntTo(unsigned int address) {
  std::lock_guard lock(m_mutex);
  return static_cast<unsigned int>(
      std::count_if(m_sockets.begin(), m_sockets.end(),
                    [address](const auto& socket) { return socket->GetPeerAddress() == address; }));
}
