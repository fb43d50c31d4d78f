#include "base/CServiceSocketBase.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>

#include "CSysLog.h"

namespace {
constexpr std::chrono::milliseconds kStopRetryInterval{100};
// How long the receive thread stays off the connection after a caller has read it.
constexpr std::chrono::milliseconds kParkLease{50};
// The service socket whose receive or send thread this is, if any.
thread_local const CServiceSocketBase* t_threadOwner = nullptr;
}  // namespace

CServiceSocketBase::CServiceSocketBase(const ServiceSocketPolicy& policy) : m_policy(policy) {
  m_socket.Create();
  if (m_policy.callersReadReplies) m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// The threads only end on the stop flag, so they are stopped here if the owner has not done it;
// a subclass must have stopped them already, since they call its overrides.
CServiceSocketBase::~CServiceSocketBase() {
  Stop();
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void CServiceSocketBase::OnSendTimeout(unsigned char*) {}

bool CServiceSocketBase::CreateSendMemPool(unsigned int size, unsigned int count) {
  return m_sendPool.CreatePool(size, count);
}

void CServiceSocketBase::SetRecvBufSize(unsigned int size) {
  if (m_recvBuffer) return;
  m_recvBuffer = std::make_unique<unsigned char[]>(size);
  m_recvBufSize = size;
}

bool CServiceSocketBase::Start(const char* host, unsigned short port) {
  std::lock_guard<std::mutex> lock(m_lifecycleMutex);
  if (!m_recvBuffer || m_recvBufSize == 0) {
    CSysLog::Instance()->SysLog(5, "CServiceSocket::Start Error : no receive buffer");
    return false;
  }
  if (!m_recvThread.joinable()) {
    m_host = host ? host : "";
    m_port = port;
  }
  return StartThread(m_recvThread, &CServiceSocketBase::RecvProc,
                     "CServiceSocket::Start Error : m_hRecvThread==INVALID_HANDLE_VALUE") &&
         StartThread(m_sendThread, &CServiceSocketBase::SendProc,
                     "CServiceSocket::Start Error : m_hSendThread==INVALID_HANDLE_VALUE");
}

bool CServiceSocketBase::StartThread(std::thread& thread, void (CServiceSocketBase::*body)(),
                                     const char* failure) {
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

bool CServiceSocketBase::SendCommand(const unsigned char* data, unsigned int length, unsigned int timeoutMs) {
  CMemoryBuffer* buffer = m_sendPool.AllocBuffer();
  if (!buffer || !buffer->Copy(data, 0, length)) {
    CSysLog::Instance()->SysLog(5, "CServiceSocket::SendCommand Error : Memory Buffer Copy error ");
    m_sendPool.ReleaseBuffer(buffer);
    return false;
  }
  if (SendOnCallersThread(buffer)) return true;
  const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_sendQueue.push_back({buffer, deadline});
  }
  WakeSendThread();
  return true;
}

bool CServiceSocketBase::SendOnCallersThread(CMemoryBuffer* buffer) {
  if (!m_policy.sendOnCallersThread) return false;
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_writing || !m_sendQueue.empty() || !m_connected) return false;
    m_writing = true;
  }
  if (!SendAll(*buffer)) OnSendTimeout(buffer->GetDataBuffer());
  m_sendPool.ReleaseBuffer(buffer);
  bool queuedMeanwhile;
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_writing = false;
    queuedMeanwhile = !m_sendQueue.empty();
  }
  if (queuedMeanwhile) WakeSendThread();
  return true;
}

void CServiceSocketBase::Stop() {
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
  {
    std::lock_guard<std::mutex> parkLock(m_parkMutex);  // a parked receive thread sees the stop flag
  }
  m_parkCondition.notify_all();
  // Called from a notification on one of the socket's own threads: the threads end by themselves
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

void CServiceSocketBase::RecvProc() {
  t_threadOwner = this;
  while (!m_stop) {
    if (m_connected) {
      Receive();
    } else if (!Connect() && !PauseAfterFailedConnect()) {
      m_socket.Close();
      ConnectsGivenUp();
      EndRecvThread();
      return;
    }
  }
  Stopped();
  EndRecvThread();
}

void CServiceSocketBase::EndRecvThread() {
  {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_recvDone = true;
  }
  m_stopCondition.notify_all();
}

bool CServiceSocketBase::Connect() {
  if (m_stop || !m_socket.Connect(m_host.c_str(), m_port)) {
    ++m_failedConnects;
    return false;
  }
  if (m_stop) {
    m_socket.Close();
    return false;
  }
  if (!AdmitsPeer(m_socket.GetDescriptor())) {
    m_socket.Close();
    ++m_failedConnects;
    return false;
  }
  m_connected = true;
  m_failedConnects = 0;
  m_socket.SetSendTimeout(kSendTimeoutSeconds, 0);
  Connected();
  if (!m_policy.holdSendsWhileDisconnected) WakeSendThread();
  return true;
}

bool CServiceSocketBase::PauseAfterFailedConnect() {
  if (m_policy.maxFailedConnects != 0 && m_failedConnects >= m_policy.maxFailedConnects) {
    m_failedConnects = 0;
    return false;
  }
  std::unique_lock<std::mutex> lock(m_sendMutex);
  m_stopCondition.wait_for(lock, m_policy.reconnectPause, [this] { return m_stopRequested; });
  return true;
}

void CServiceSocketBase::Receive() {
  const CTcpClientSocket::Readiness ready = m_socket.WaitReadable(-1, m_wakeFd);
  if (ready == CTcpClientSocket::Readiness::kWoken) {
    uint64_t count;
    [[maybe_unused]] const ssize_t drained = ::read(m_wakeFd, &count, sizeof count);
  }
  if (ParkRequested()) {
    ParkWhileCallersRead();
    return;
  }
  std::lock_guard<std::timed_mutex> lock(m_readMutex);
  if (ready == CTcpClientSocket::Readiness::kClosed) {
    LoseConnection();
  } else if (ready == CTcpClientSocket::Readiness::kReadable) {
    ReadAvailable(false);
  } else if (ready == CTcpClientSocket::Readiness::kWoken) {
    // A caller has left frames in the buffer for this thread.
    DeliverReceived(false);
  }
}

bool CServiceSocketBase::ReadAvailable(bool onCallersThread) {
  if (m_received >= m_recvBufSize) {
    // Cannot happen with a subclass that refuses frames larger than the buffer; reading no
    // further would spin, so the connection is given up instead.
    CSysLog::Instance()->SysLog(5, "CServiceSocket::Receive Error : receive buffer full");
    DropConnection();
    return false;
  }
  const int count = m_socket.TryRecv(reinterpret_cast<char*>(m_recvBuffer.get()) + m_received,
                                     static_cast<int>(m_recvBufSize - m_received));
  if (count == CTcpClientSocket::kNothingYet) return true;
  if (count == 0) {
    // The socket is closed now: a caller leaves the loss to the receive thread, which finds it so.
    if (!onCallersThread) LoseConnection();
    return false;
  }
  m_received += static_cast<unsigned int>(count);
  return DeliverReceived(onCallersThread);
}

bool CServiceSocketBase::DeliverReceived(bool onCallersThread) {
  bool leftToReceiveThread = false;
  const int consumed = DeliverFrames(m_recvBuffer.get(), m_received, onCallersThread, leftToReceiveThread);
  if (consumed < 0) {
    DropConnection();
    return false;
  }
  if (consumed > 0) {
    std::memmove(m_recvBuffer.get(), m_recvBuffer.get() + consumed, m_received - unsigned(consumed));
    m_received -= unsigned(consumed);
  }
  return !leftToReceiveThread;
}

void CServiceSocketBase::LoseConnection() {
  if (!m_connected) return;
  m_connected = false;
  DiscardReceived();
  // The owner answers what it sent on this connection: no reply to it can come any more. A
  // connection ended by Stop is no loss to report.
  if (!m_stop) ConnectionLost();
  // Packets still queued go back to their senders now rather than at the next connect.
  if (!m_policy.holdSendsWhileDisconnected) WakeSendThread();
}

int CServiceSocketBase::DeliverFrames(unsigned char* data, unsigned int length) {
  bool unused = false;
  return DeliverFrames(data, length, false, unused);
}

int CServiceSocketBase::DeliverFrames(unsigned char* data, unsigned int length, bool onCallersThread,
                                      bool& leftToReceiveThread) {
  const unsigned int minimum = GetMinimumProtocolSize();
  unsigned int consumed = 0;
  while (length - consumed >= minimum && length > consumed) {
    unsigned char* frame = data + consumed;
    const unsigned int size = GetProtocolSize(frame);
    if (size == 0 || size < minimum || size > m_recvBufSize) {
      CSysLog::Instance()->SysLog(5, "CServiceSocket::Receive Error : invalid frame size %u", size);
      return -1;
    }
    if (length - consumed < size) break;
    if (onCallersThread && !DeliversOnCallersThread(frame, size)) {
      leftToReceiveThread = true;
      break;
    }
    FrameReceived(frame, size);
    consumed += size;
  }
  return static_cast<int>(consumed);
}

bool CServiceSocketBase::ReceiveWhile(const std::function<bool()>& waiting,
                                      SteadyClock::time_point deadline) {
  if (!m_policy.callersReadReplies) return false;
  {
    std::lock_guard<std::mutex> lock(m_parkMutex);
    if (!m_connected || m_stop) return false;
    // The receive thread parks the next time it wakes; until then it may still deliver a frame.
    m_parked = true;
    ++m_callersReading;
  }
  bool satisfied = false;
  bool leftToReceiveThread = false;
  std::unique_lock lock(m_readMutex, std::defer_lock);
  while (!lock.try_lock_for(kReplyPoll)) {
    satisfied = !waiting();
    if (satisfied || SteadyClock::now() >= deadline) break;
  }
  if (lock.owns_lock()) {
    const SteadyClock::time_point start = SteadyClock::now();
    const SteadyClock::time_point pollUntil = m_repliesComeQuickly ? start + kReplyPoll : start;
    // The buffer first: another caller may have read frames and left them there, the receive
    // thread's among them, which must not wait behind this caller's wait on the connection.
    leftToReceiveThread = !DeliverReceived(true);
    while (!leftToReceiveThread) {
      satisfied = !waiting();
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
      if (satisfied || left.count() <= 0) break;
      auto ready = CTcpClientSocket::Readiness::kTimedOut;
      while (ready == CTcpClientSocket::Readiness::kTimedOut && SteadyClock::now() < pollUntil)
        ready = m_socket.WaitReadable(0);
      if (ready == CTcpClientSocket::Readiness::kTimedOut)
        ready = m_socket.WaitReadable(static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
      if (ready == CTcpClientSocket::Readiness::kClosed) {
        leftToReceiveThread = true;
      } else if (ready == CTcpClientSocket::Readiness::kReadable) {
        leftToReceiveThread = !ReadAvailable(true);
      }
    }
    if (satisfied) m_repliesComeQuickly = SteadyClock::now() - start < 2 * kReplyPoll;
    lock.unlock();
  }
  {
    std::lock_guard<std::mutex> lock(m_parkMutex);
    --m_callersReading;
    m_parkedUntil = leftToReceiveThread ? SteadyClock::time_point() : SteadyClock::now() + kParkLease;
    if (leftToReceiveThread) m_leftToReceiveThread = true;
  }
  if (leftToReceiveThread) WakeReceiveThread();
  return satisfied;
}

// Parked, or still waiting for data that a caller has taken instead.
void CServiceSocketBase::WakeReceiveThread() {
  m_parkCondition.notify_all();
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

bool CServiceSocketBase::ParkRequested() {
  std::lock_guard<std::mutex> lock(m_parkMutex);
  return m_parked;
}

void CServiceSocketBase::ParkWhileCallersRead() {
  {
    std::unique_lock<std::mutex> lock(m_parkMutex);
    // What a caller left is taken at once, however many callers still read.
    while (!m_stop && m_connected && !m_leftToReceiveThread &&
           (m_callersReading > 0 || SteadyClock::now() < m_parkedUntil)) {
      const SteadyClock::time_point until =
          m_callersReading > 0 ? SteadyClock::now() + kParkLease : m_parkedUntil;
      m_parkCondition.wait_until(lock, until);
    }
    m_parked = false;
    m_leftToReceiveThread = false;
  }
  std::lock_guard<std::timed_mutex> lock(m_readMutex);
  DeliverReceived(false);
}

// The next receive finds the socket closed, marks the link down and the thread reconnects.
void CServiceSocketBase::DropConnection() {
  m_socket.Close();
  DiscardReceived();
}

void CServiceSocketBase::SendProc() {
  t_threadOwner = this;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_sendMutex);
      m_sendCondition.wait(lock, [this] { return m_sendWanted || m_stopRequested; });
      m_sendWanted = false;
      if (m_stopRequested) break;
    }
    if (m_connected) {
      Send();
    } else {
      CleanUpTimeout();
    }
  }
  Stopped();
}

// A packet being written on a caller's thread keeps the queue waiting; that caller wakes this
// thread again when it is done.
void CServiceSocketBase::Send() {
  std::unique_lock<std::mutex> lock(m_queueMutex);
  while (!m_sendQueue.empty() && m_connected && !m_writing) {
    const SSendMsg message = m_sendQueue.front();
    m_sendQueue.pop_front();
    m_writing = true;
    lock.unlock();
    const bool expired = SteadyClock::now() > message.deadline;
    const bool sent = !expired && SendAll(*message.buffer);
    if (!sent) OnSendTimeout(message.buffer->GetDataBuffer());
    m_sendPool.ReleaseBuffer(message.buffer);
    lock.lock();
    m_writing = false;
    if (!expired && !sent) return;  // the rest stays queued
  }
}

bool CServiceSocketBase::SendAll(const CMemoryBuffer& buffer) {
  const char* data = reinterpret_cast<const char*>(buffer.GetDataBuffer());
  unsigned int sent = 0;
  while (sent < buffer.GetDataSize()) {
    const int count = m_socket.Send(data + sent, static_cast<int>(buffer.GetDataSize() - sent));
    if (count < 1 || m_stop) return false;
    sent += static_cast<unsigned int>(count);
  }
  return true;
}

// Runs while there is no connection. Failing sends: every queued packet fails at once. Holding
// sends: only those past their deadline.
void CServiceSocketBase::CleanUpTimeout() {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  const SteadyClock::time_point now = SteadyClock::now();
  while (!m_sendQueue.empty()) {
    const SSendMsg& message = m_sendQueue.front();
    const bool waits = m_policy.holdSendsWhileDisconnected || m_connected;
    if (waits && now <= message.deadline) break;
    OnSendTimeout(message.buffer->GetDataBuffer());
    m_sendPool.ReleaseBuffer(message.buffer);
    m_sendQueue.pop_front();
  }
}

void CServiceSocketBase::WakeSendThread() {
  {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_sendWanted = true;
  }
  m_sendCondition.notify_one();
}
