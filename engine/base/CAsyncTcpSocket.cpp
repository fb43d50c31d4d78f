/*
 * Runs a TCP connection as a chain of asynchronous operations whose handlers turn results into the
 * virtual callbacks. Each handler carries a reference to the socket and the number of the
 * connection it was started for. Connect, Stop, an accept and the closing of an established
 * connection change that number, which is how handlers recognise that they are late. State changes
 * happen under m_mutex, which is not recursive, so it is released before a callback runs:
 * callbacks may start the next operation on the same socket.
 */
#include "CAsyncTcpSocket.h"

#include <atomic>
#include <chrono>

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "CIoManager.h"
#include "CSysLog.h"
#include "TcpProgress.h"

namespace {

// Ids start at 1 and only serve to tell sockets apart in the log. The counter is atomic because
// sockets may be constructed on several threads.
int NextLogId() {
  static std::atomic<int> next{0};
  return ++next;
}

}  // namespace

bool CAsyncTcpSocket::IsAborted(const boost::system::error_code& error) {
  return error == boost::asio::error::bad_descriptor || error == boost::asio::error::operation_aborted;
}

CAsyncTcpSocket::CAsyncTcpSocket()
    : m_service(CIoManager::GetInstance()->GetIoServiceEx()),
      m_socket(m_service->get_io_service()),
      m_retryTimer(m_service->get_io_service()),
      m_logId(NextLogId()) {}

CAsyncTcpSocket::~CAsyncTcpSocket() {
  CloseSocketQuietly();
  m_service->release();
}

// Ends whatever the socket was doing without a callback: raising m_connection makes handlers of
// the earlier connect return early. With retries at 3 there are up to four attempts, the first one
// plus three more.
void CAsyncTcpSocket::Connect(std::string address, unsigned short port, int intervalMs, int retries) {
  std::unique_lock<std::mutex> lock(m_mutex);
  CloseSocketQuietly();
  boost::system::error_code ignored;
  m_retryTimer.cancel(ignored);
  m_connected = false;
  m_connecting = false;
  ++m_connection;
  m_address = std::move(address);
  m_port = port;
  m_retryInterval = intervalMs;
  m_retriesLeft = retries;
  StartAttempt(lock);
}

void CAsyncTcpSocket::Connect(std::string address, unsigned short port) {
  Connect(std::move(address), port, 0, 0);
}

// The unused parameter shows that the caller holds m_mutex. The new attempt's handler takes the
// same mutex, so it cannot act before the caller has finished its own changes.
void CAsyncTcpSocket::StartAttempt(std::unique_lock<std::mutex>&) {
  boost::system::error_code error;
  const boost::asio::ip::address ip = boost::asio::ip::make_address(m_address, error);
  // Without an owning shared_ptr nothing could keep the object alive until the handler runs, so no
  // attempt is started.
  const std::shared_ptr<CAsyncTcpSocket> self = Self();
  if (error || !self) {
    m_connecting = false;
    CSysLog::Instance()->SysLog(5, "CAsyncTcpSocket::Connect");
    return;
  }
  m_connecting = true;
  const std::uint64_t connection = m_connection;
  // Asio opens a closed socket here for the endpoint's protocol, so IPv4 and IPv6 need no separate
  // handling and callers only have to close the old socket.
  m_socket.async_connect(tcp::endpoint(ip, m_port), [self, connection](const boost::system::error_code& e) {
    self->Handle_Connect(connection, e);
  });
}

void CAsyncTcpSocket::Handle_Connect(std::uint64_t connection, const boost::system::error_code& error) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // A newer Connect or a Stop has replaced this attempt, and both end it without a callback.
  if (connection != m_connection) return;
  if (!m_connecting) {
    // Close() cancelled the connect, possibly after it had already succeeded.
    lock.unlock();
    OnConnect(boost::asio::error::operation_aborted);
    return;
  }
  if (!error) {
    CSysLog::Instance()->SysLog(5, "CAsyncTcpSocket::Handle_Connect.. %d", m_logId);
    // A request's tail must not wait for the acknowledgement of its head (Nagle).
    boost::system::error_code ignored;
    m_socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    m_connecting = false;
    m_connected = true;
    // OnConnect may call ReceiveHeader or SendMessage, which lock m_mutex again and would deadlock
    // if it were still held.
    lock.unlock();
    OnConnect(error);
    return;
  }
  CSysLog::Instance()->SysLog(5, "CAsyncTcpSocket::Handle_Connect Fail..");
  boost::system::error_code ignored;
  m_retryTimer.cancel(ignored);
  // m_connecting stays true during the wait, so Close still finds a connect to cancel. The retry
  // is counted when the timer fires, not here.
  if (m_retriesLeft > 0) {
    m_retryTimer.expires_after(std::chrono::milliseconds(m_retryInterval));
    m_retryTimer.async_wait([self = Self(), connection](const boost::system::error_code& e) {
      self->Handle_Connect_Timeout(connection, e);
    });
    return;
  }
  m_connecting = false;
  lock.unlock();
  OnConnect(error);
}

void CAsyncTcpSocket::Handle_Connect_Timeout(std::uint64_t connection,
                                             const boost::system::error_code& error) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (connection != m_connection) return;
  CSysLog::Instance()->SysLog(5, "%s.. SocketID:%d", "CAsyncTcpSocket::Handle_Connect_Timeout", m_logId);
  // The second condition covers a timer that had already expired when Close tried to cancel it:
  // its handler arrives without an error, yet the connect must end as aborted.
  if (IsAborted(error) || !m_connecting) {
    CSysLog::Instance()->SysLog(5, "CAsyncTcpSocket::Handle_Connect_Timeout Timer Canceled");
    m_connecting = false;
    lock.unlock();
    OnConnect(error ? error : boost::asio::error::operation_aborted);
    return;
  }
  // The failed attempt leaves its socket open, and the next one needs a new one. With retries at
  // 3, the failures find 3, 2, 1 and 0 left, and the fourth is reported through OnConnect.
  CloseSocketQuietly();
  --m_retriesLeft;
  StartAttempt(lock);
  CSysLog::Instance()->SysLog(5, "CAsyncTcpSocket::Handle_Connect Retry.. %d", m_retriesLeft);
}

bool CAsyncTcpSocket::ReceiveHeader(char* buffer, unsigned int n) {
  return StartRead(Read::Header, buffer, n);
}

bool CAsyncTcpSocket::ReceiveBody(char* buffer, unsigned int n) { return StartRead(Read::Body, buffer, n); }

bool CAsyncTcpSocket::StartRead(Read kind, char* buffer, unsigned int n) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::shared_ptr<CAsyncTcpSocket> self = Self();
  if (!m_connected || !self) return false;
  // async_read completes only when all n bytes are in or an error occurs, so handlers never see a
  // partial read.
  boost::asio::async_read(
      m_socket, boost::asio::buffer(buffer, n),
      [self, kind, connection = m_connection](const boost::system::error_code& e, std::size_t) {
        self->Handle_Read(kind, connection, e);
      });
  return true;
}

void CAsyncTcpSocket::Handle_Read(Read kind, std::uint64_t connection,
                                  const boost::system::error_code& error) {
  // An abort means that this side closed the socket. Whoever closed it has settled what is
  // reported, so nothing more is done here.
  if (IsAborted(error)) {
    CSysLog::Instance()->SysLog(5,
                                kind == Read::Header ? "CAsyncTcpSocket::Handle_Read_Header Error : %d"
                                                     : "CAsyncTcpSocket::Handle_Read_Body Error : %d",
                                error.value());
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Data that arrived just before a close or reconnect is dropped here, so it is not taken for
    // the new connection's.
    if (connection != m_connection || !m_connected) return;
  }
  if (error) {
    // The peer closing in an orderly way also arrives here, as end of file, and leads to OnClose.
    CloseConnection(&connection, false);
  } else if (kind == Read::Header) {
    OnReceiveHeader();
  } else {
    OnReceiveBody();
  }
}

bool CAsyncTcpSocket::SendMessage(char* buffer, unsigned int n) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::shared_ptr<CAsyncTcpSocket> self = Self();
  if (!m_connected || !self) return false;
  boost::asio::async_write(
      m_socket, boost::asio::buffer(buffer, n),
      [self, connection = m_connection](const boost::system::error_code& e, std::size_t) {
        self->Handle_Write(connection, e);
      });
  return true;
}

void CAsyncTcpSocket::Handle_Write(std::uint64_t connection, const boost::system::error_code& error) {
  if (IsAborted(error)) {
    CSysLog::Instance()->SysLog(5, "CAsyncTcpSocket::Handle_Write Error : %d", error.value());
    return;
  }
  if (error) {
    // A failed write is not passed to OnSend; its owner learns of it through OnClose.
    CloseConnection(&connection, false);
  } else {
    OnSend(error);
  }
}

void CAsyncTcpSocket::Close(bool shutdown) { CloseConnection(nullptr, shutdown); }

// onlyConnection: close only while that connection is still the current one, so that a late
// error of an earlier connection never closes a newer one.
void CAsyncTcpSocket::CloseConnection(const std::uint64_t* onlyConnection, bool shutdown) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (onlyConnection && *onlyConnection != m_connection) return;
  boost::system::error_code error;
  if (m_connecting) {
    // The pending attempt or retry wait completes as aborted and reports it through OnConnect.
    m_connecting = false;
    // m_connection is left unchanged on this path: the aborted handler must still pass its number
    // check to deliver the one OnConnect.
    m_retryTimer.cancel(error);
    CloseSocketQuietly();
    return;
  }
  if (!m_connected) return;
  const std::shared_ptr<CAsyncTcpSocket> self = Self();
  // Clearing the flag under the lock makes a second Close, or a read error that comes at the same
  // time, return above, so OnClose is posted once.
  m_connected = false;
  ++m_connection;
  // A connection the peer has already reset refuses the shutdown; it is closed and reported all
  // the same, so that its owner always learns that it ended.
  if (shutdown) {
    m_socket.shutdown(tcp::socket::shutdown_both, error);
    if (error) CSysLog::Instance()->SysLog(5, "CAsyncTcpSocket::Close Error");
  }
  if (m_socket.is_open()) {
    m_socket.close(error);
    if (error) CSysLog::Instance()->SysLog(5, "CAsyncTcpSocket::Close Error");
  }
  // Posted, not called directly: m_mutex is held here, and Close may run on any thread while
  // callbacks belong on the I/O thread.
  if (self) boost::asio::post(m_service->get_io_service(), [self] { self->Handle_Close(); });
}

void CAsyncTcpSocket::Handle_Close() {
  CSysLog::Instance()->SysLog(5, "CAsyncTcpSocket::Handle_Close.. %d", m_logId);
  OnClose();
}

void CAsyncTcpSocket::Stop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Unlike Close during a connect, this changes the number, so the cancelled handlers return
  // without OnConnect.
  ++m_connection;
  m_connected = false;
  m_connecting = false;
  boost::system::error_code ignored;
  m_retryTimer.cancel(ignored);
  CloseSocketQuietly();
}

bool CAsyncTcpSocket::IsConnected() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_connected;
}

std::string CAsyncTcpSocket::GetEndpointAddress() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_socket.is_open()) return {};
  boost::system::error_code error;
  const tcp::endpoint remote = m_socket.remote_endpoint(error);
  return error ? std::string() : remote.address().to_string();
}

unsigned int CAsyncTcpSocket::GetEndpointAddresstoUlog() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_socket.is_open()) return 0;
  boost::system::error_code error;
  const tcp::endpoint remote = m_socket.remote_endpoint(error);
  if (error || !remote.address().is_v4()) {
    CSysLog::Instance()->SysLog(5, "CAsyncTcpSocket::GetEndpointAddresstoUlog Error");
    return 0;
  }
  return remote.address().to_v4().to_uint();
}

unsigned short CAsyncTcpSocket::GetEndpointPort() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_socket.is_open()) return 65535;
  boost::system::error_code error;
  const tcp::endpoint remote = m_socket.remote_endpoint(error);
  return error ? m_port : remote.port();
}

std::optional<std::uint64_t> CAsyncTcpSocket::GetBytesAcked() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_connected || !m_socket.is_open()) return std::nullopt;
  return TcpProgress::BytesAcked(m_socket.native_handle());
}

void CAsyncTcpSocket::Handle_Connected(const boost::system::error_code& error) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!error) {
      // An accepted peer has not gone through Connect, so it gets its connection number here. With
      // an error the state stays as it was and only OnConnect is called.
      ++m_connection;
      m_connecting = false;
      m_connected = true;
    }
  }
  CSysLog::Instance()->SysLog(5, "CAsyncTcpSocket::Handle_Connected.. %d", m_logId);
  OnConnect(error);
}

void CAsyncTcpSocket::CloseSocketQuietly() {
  boost::system::error_code ignored;
  if (m_socket.is_open()) m_socket.close(ignored);
}

// Locking the weak pointer yields null for an object without a shared owner, where
// shared_from_this would throw.
std::shared_ptr<CAsyncTcpSocket> CAsyncTcpSocket::Self() { return weak_from_this().lock(); }
