#include "api/CServiceSocket.h"

#include <cstring>
#include <system_error>

#include "CSysLog.h"

namespace ventrix_api {

namespace {
// The socket whose receive or send thread this is, if any.
thread_local const CServiceSocket* t_threadOwner = nullptr;
}  // namespace

CServiceSocket::CServiceSocket() : CServiceSocket(kPause) {}

CServiceSocket::CServiceSocket(std::chrono::milliseconds pause) : m_pause(pause) {}

CServiceSocket::~CServiceSocket() { Stop(); }

void CServiceSocket::OnSendTimeout(unsigned char*) {}

void CServiceSocket::SetRecvBufSize(unsigned int size) {
  if (m_recvBuffer) return;
  m_recvBuffer = std::make_unique<unsigned char[]>(size);
  m_recvBufSize = size;
}

bool CServiceSocket::CreateSendMemPool(unsigned int bufferSize, unsigned int count) {
  return m_sendPool.CreatePool(bufferSize, count);
}

bool CServiceSocket::Start(const char* host, unsigned short port) {
  {
    std::lock_guard<std::mutex> lock(m_lifecycleMutex);
    if (!m_recvThread.joinable()) {
      m_host = host ? host : "";
      m_port = port;
    }
    if (m_recvBuffer && StartThread(m_recvThread, &CServiceSocket::RecvProc) &&
        StartThread(m_sendThread, &CServiceSocket::SendProc)) {
      return true;
    }
  }
  CSysLog::Instance()->SysLog(5, "CServiceSocket::Start Error : thread not started");
  Stop();
  return false;
}

bool CServiceSocket::StartThread(std::thread& thread, void (CServiceSocket::*body)()) {
  if (thread.joinable()) return true;
  try {
    thread = std::thread(body, this);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool CServiceSocket::SendCommand(const unsigned char* packet, unsigned int length, unsigned int timeoutMs) {
  CMemoryBuffer* buffer = m_sendPool.AllocBuffer();
  if (!buffer || !buffer->Copy(packet, 0, length)) {
    CSysLog::Instance()->SysLog(5, "CServiceSocket::SendCommand Error : Memory Buffer Copy error ");
    m_sendPool.ReleaseBuffer(buffer);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_sendQueue.push_back({buffer, SteadyClock::now() + std::chrono::milliseconds(timeoutMs)});
  }
  SignalSendThread();
  return true;
}

void CServiceSocket::Stop() {
  if (!m_stopped.exchange(true)) {
    m_connected = false;
    { std::lock_guard<std::mutex> lock(m_threadMutex); }
    m_threadCondition.notify_all();
  }
  if (t_threadOwner == this) return;
  std::lock_guard<std::mutex> lock(m_lifecycleMutex);
  // The send thread goes first: it closes the connection, which wakes the receive thread from
  // its wait for data.
  if (m_sendThread.joinable()) m_sendThread.join();
  if (m_recvThread.joinable()) m_recvThread.join();
}

void CServiceSocket::RecvProc() {
  t_threadOwner = this;
  for (;;) {
    if (m_stopped) {
      m_socket.Close();
      OnClose(0);
      return;
    }
    if (m_connected) {
      Receive();
    } else if (!ConnectAttempt()) {
      if (m_failedConnects >= kMaxFailedConnects) {
        m_failedConnects = 0;
        m_socket.Close();
        OnConnect(-1);
        return;
      }
      PauseBeforeRetry();
    }
  }
}

bool CServiceSocket::ConnectAttempt() {
  if (m_stopped || !m_socket.Connect(m_host.c_str(), m_port)) {
    ++m_failedConnects;
    return false;
  }
  m_connected = true;
  m_socket.SetSendTimeout(kSendTimeoutSeconds, 0);
  OnConnect(0);
  m_failedConnects = 0;
  return true;
}

void CServiceSocket::PauseBeforeRetry() {
  std::unique_lock<std::mutex> lock(m_threadMutex);
  m_threadCondition.wait_for(lock, m_pause * kPausesBetweenConnects, [this] { return m_stopped.load(); });
}

void CServiceSocket::Receive() {
  const int count =
      m_socket.WaitRecv(reinterpret_cast<char*>(m_recvBuffer.get()) + m_received,
                        static_cast<int>(m_recvBufSize - m_received), CTcpClientSocket::kNoTimeout);
  if (count <= 0) {
    m_connected = false;
    m_received = 0;
    return;
  }
  m_received += static_cast<unsigned int>(count);

  const unsigned int minimum = GetMinimumProtocolSize();
  while (m_received >= minimum) {
    const unsigned int size = GetProtocolSize(m_recvBuffer.get());
    if (size == 0 || size < minimum || size > m_recvBufSize) {
      CSysLog::Instance()->SysLog(5, "CServiceSocket::Receive Error : invalid packet size");
      m_socket.Close();
      m_received = 0;
      return;
    }
    if (m_received < size) return;
    OnReceive(m_recvBuffer.get(), size);
    m_received -= size;
    std::memmove(m_recvBuffer.get(), m_recvBuffer.get() + size, m_received);
  }
}

void CServiceSocket::SendProc() {
  t_threadOwner = this;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_threadMutex);
      m_threadCondition.wait(lock, [this] { return m_sendSignalled || m_stopped; });
      m_sendSignalled = false;
    }
    if (m_stopped) {
      m_socket.Close();
      OnClose(0);
      return;
    }
    if (m_connected) {
      SendQueue();
    } else {
      DropExpired();
    }
  }
}

void CServiceSocket::SendQueue() {
  for (;;) {
    SendEntry entry;
    {
      std::lock_guard<std::mutex> lock(m_queueMutex);
      if (m_sendQueue.empty() || !m_connected) return;
      entry = m_sendQueue.front();
      m_sendQueue.pop_front();
    }
    const bool expired = SteadyClock::now() > entry.deadline;
    const bool sent = !expired && SendAll(*entry.buffer);
    if (!sent) OnSendTimeout(entry.buffer->GetDataBuffer());
    m_sendPool.ReleaseBuffer(entry.buffer);
    if (!expired && !sent) return;
  }
}

bool CServiceSocket::SendAll(const CMemoryBuffer& buffer) {
  const char* data = reinterpret_cast<const char*>(buffer.GetDataBuffer());
  unsigned int sent = 0;
  while (sent < buffer.GetDataSize()) {
    const int count = m_socket.Send(data + sent, static_cast<int>(buffer.GetDataSize() - sent));
    if (count < 1 || m_stopped) return false;
    sent += static_cast<unsigned int>(count);
  }
  return true;
}

void CServiceSocket::DropExpired() {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  const SteadyClock::time_point now = SteadyClock::now();
  while (!m_sendQueue.empty() && now > m_sendQueue.front().deadline) {
    OnSendTimeout(m_sendQueue.front().buffer->GetDataBuffer());
    m_sendPool.ReleaseBuffer(m_sendQueue.front().buffer);
    m_sendQueue.pop_front();
  }
}

void CServiceSocket::SignalSendThread() {
  {
    std::lock_guard<std::mutex> lock(m_threadMutex);
    m_sendSignalled = true;
  }
  m_threadCondition.notify_all();
}

}  // namespace ventrix_api
