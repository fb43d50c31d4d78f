#include "base/CServiceSocket.h"

#include <cstring>
#include <system_error>

#include "CSysLog.h"

namespace {
constexpr std::chrono::milliseconds kStopRetryInterval{100};
// The service socket whose receive or send thread this is, if any.
thread_local const CServiceSocket* t_threadOwner = nullptr;
}  // namespace

CServiceSocket::CServiceSocket() : CServiceSocket(kReconnectInterval) {}

CServiceSocket::CServiceSocket(std::chrono::milliseconds reconnectInterval)
    : m_reconnectInterval(reconnectInterval) {
  m_socket.Create();
}

// The threads only end on the stop flag, so they are stopped here if the owner has not done it;
// a subclass must have stopped them already, since they call its overrides.
CServiceSocket::~CServiceSocket() { Stop(); }

void CServiceSocket::OnSendTimeout(unsigned char*) {}

bool CServiceSocket::CreateSendMemPool(unsigned int size, unsigned int count) {
  return m_sendPool.CreatePool(size, count);
}

void CServiceSocket::SetRecvBufSize(unsigned int size) {
  if (m_recvBuffer) return;
  m_recvBuffer = std::make_unique<unsigned char[]>(size);
  m_recvBufSize = size;
}

bool CServiceSocket::Start(const char* host, unsigned short port) {
  std::lock_guard<std::mutex> lock(m_lifecycleMutex);
  if (!m_recvBuffer || m_recvBufSize == 0) {
    CSysLog::Instance()->SysLog(5, "CServiceSocket::Start Error : no receive buffer");
    return false;
  }
  if (!m_recvThread.joinable()) {
    m_host = host ? host : "";
    m_port = port;
  }
  return StartThread(m_recvThread, &CServiceSocket::RecvProc,
                     "CServiceSocket::Start Error : m_hRecvThread==INVALID_HANDLE_VALUE") &&
         StartThread(m_sendThread, &CServiceSocket::SendProc,
                     "CServiceSocket::Start Error : m_hSendThread==INVALID_HANDLE_VALUE");
}

bool CServiceSocket::StartThread(std::thread& thread, void (CServiceSocket::*body)(), const char* failure) {
  if (thread.joinable()) return true;
  try {
    thread = std::thread(body, this);
    return true;
  } catch (const std::system_error&) {
    CSysLog::Instance()->SysLog(5, "%s", failure);
    m_stop = true;
    return false;
  }
}

bool CServiceSocket::SendCommand(const unsigned char* data, unsigned int length, unsigned int timeoutMs) {
  CMemoryBuffer* buffer = m_sendPool.AllocBuffer();
  if (!buffer || !buffer->Copy(data, 0, length)) {
    CSysLog::Instance()->SysLog(5, "CServiceSocket::SendCommand Error : Memory Buffer Copy error ");
    m_sendPool.ReleaseBuffer(buffer);
    return false;
  }
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_sendQueue.push_back({buffer, deadline});
  }
  WakeSendThread();
  return true;
}

void CServiceSocket::Stop() {
  m_stop = true;
  {
    std::lock_guard<std::mutex> sendLock(m_sendMutex);
    m_stopRequested = true;
  }
  m_connected = false;
  // Shutting the connection down wakes a receive thread that waits for data or is connecting;
  // the descriptor itself is released only once that thread has let go of it.
  m_socket.Close();
  m_sendCondition.notify_all();
  m_stopCondition.notify_all();
  // Called from a callback on one of the socket's own threads: the threads end by themselves
  // and the owner's Stop (or the destructor) joins them.
  if (t_threadOwner == this) return;

  std::lock_guard<std::mutex> lock(m_lifecycleMutex);
  if (m_sendThread.joinable()) m_sendThread.join();
  if (m_recvThread.joinable()) {
    // A connect the receive thread began just before the stop may have opened a new socket,
    // which the close above missed: close again until the thread has ended.
    std::unique_lock<std::mutex> sendLock(m_sendMutex);
    while (!m_stopCondition.wait_for(sendLock, kStopRetryInterval, [this] { return m_recvDone; })) {
      sendLock.unlock();
      m_socket.Close();
      sendLock.lock();
    }
    sendLock.unlock();
    m_recvThread.join();
  }
}

void CServiceSocket::RecvProc() {
  t_threadOwner = this;
  while (!m_stop) {
    if (m_connected) {
      Receive();
    } else if (!Connect()) {
      std::unique_lock<std::mutex> lock(m_sendMutex);
      m_stopCondition.wait_for(lock, m_reconnectInterval, [this] { return m_stopRequested; });
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_recvDone = true;
  }
  m_stopCondition.notify_all();
}

bool CServiceSocket::Connect() {
  if (m_stop || !m_socket.Connect(m_host.c_str(), m_port)) return false;
  if (m_stop) {
    m_socket.Close();
    return false;
  }
  m_connected = true;
  m_socket.SetSendTimeout(kSendTimeoutSeconds, 0);
  OnConnect();
  WakeSendThread();
  return true;
}

void CServiceSocket::Receive() {
  if (m_received >= m_recvBufSize) {
    // Cannot happen with a subclass that refuses frames larger than the buffer; reading no
    // further would spin, so the connection is given up instead.
    CSysLog::Instance()->SysLog(5, "CServiceSocket::Receive Error : receive buffer full");
    DropConnection();
    return;
  }
  const int count =
      m_socket.WaitRecv(reinterpret_cast<char*>(m_recvBuffer.get()) + m_received,
                        static_cast<int>(m_recvBufSize - m_received), CTcpClientSocket::kNoTimeout);
  if (count <= 0) {
    m_connected = false;
    DiscardReceived();
    // The owner answers what it sent on this connection: no reply to it can come any more. A
    // connection ended by Stop is no loss to report.
    if (!m_stop) OnClose();
    // Packets still queued go back to their senders now rather than at the next connect.
    WakeSendThread();
    return;
  }
  m_received += static_cast<unsigned int>(count);

  const int consumed = DeliverFrames(m_recvBuffer.get(), m_received);
  if (consumed < 0) {
    DropConnection();
    return;
  }
  if (consumed > 0) {
    std::memmove(m_recvBuffer.get(), m_recvBuffer.get() + consumed, m_received - unsigned(consumed));
    m_received -= unsigned(consumed);
  }
}

int CServiceSocket::DeliverFrames(unsigned char* data, unsigned int length) {
  const unsigned int minimum = GetMinimumProtocolSize();
  unsigned int consumed = 0;
  while (length - consumed >= minimum && length > consumed) {
    unsigned char* frame = data + consumed;
    const unsigned int size = GetProtocolSize(frame);
    if (size == 0 || size > m_recvBufSize) {
      CSysLog::Instance()->SysLog(5, "CServiceSocket::Receive Error : invalid frame size %u", size);
      return -1;
    }
    if (length - consumed < size) break;
    OnReceive(frame, size);
    consumed += size;
  }
  return static_cast<int>(consumed);
}

// The next receive finds the socket closed, marks the link down and the thread reconnects.
void CServiceSocket::DropConnection() {
  m_socket.Close();
  DiscardReceived();
}

void CServiceSocket::SendProc() {
  t_threadOwner = this;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_sendMutex);
      m_sendCondition.wait(lock, [this] { return m_sendWanted || m_stopRequested; });
      if (m_stopRequested) return;
      m_sendWanted = false;
    }
    if (m_connected) {
      Send();
    } else {
      CleanUpTimeout();
    }
  }
}

void CServiceSocket::Send() {
  std::unique_lock<std::mutex> lock(m_queueMutex);
  while (!m_sendQueue.empty() && m_connected) {
    const SSendMsg message = m_sendQueue.front();
    m_sendQueue.pop_front();
    lock.unlock();
    if (SteadyClock::now() > message.deadline) {
      OnSendTimeout(message.buffer->GetDataBuffer());
      m_sendPool.ReleaseBuffer(message.buffer);
    } else if (!SendAll(*message.buffer)) {
      OnSendTimeout(message.buffer->GetDataBuffer());
      m_sendPool.ReleaseBuffer(message.buffer);
      return;
    } else {
      m_sendPool.ReleaseBuffer(message.buffer);
    }
    lock.lock();
  }
}

bool CServiceSocket::SendAll(const CMemoryBuffer& buffer) {
  const char* data = reinterpret_cast<const char*>(buffer.GetDataBuffer());
  unsigned int sent = 0;
  while (sent < buffer.GetDataSize()) {
    const int count = m_socket.Send(data + sent, static_cast<int>(buffer.GetDataSize() - sent));
    if (count < 1 || m_stop) return false;
    sent += static_cast<unsigned int>(count);
  }
  return true;
}

// Runs while there is no connection: every queued packet fails at once.
void CServiceSocket::CleanUpTimeout() {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  while (!m_sendQueue.empty()) {
    const SSendMsg& message = m_sendQueue.front();
    if (m_connected && SteadyClock::now() <= message.deadline) break;
    OnSendTimeout(message.buffer->GetDataBuffer());
    m_sendPool.ReleaseBuffer(message.buffer);
    m_sendQueue.pop_front();
  }
}

void CServiceSocket::WakeSendThread() {
  {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_sendWanted = true;
  }
  m_sendCondition.notify_one();
}
