// Base of every asynchronous TCP connection of the engine: connect with timed retries, read
// exactly n bytes, write a whole buffer, close. Results are delivered to the virtual operations
// on the I/O thread of CIoManager, so the callbacks of all sockets are serialised.
//
// Always held by std::shared_ptr: every pending operation holds a reference, so the object lives
// until its last handler has run.
//
// Each connect (Connect, or an accept through CAcceptor) starts a new connection: operations that
// completed for an earlier one are not reported as this one's. A connect ends with exactly one
// OnConnect; a connection that came up ends with exactly one OnClose when it is closed by Close()
// or by a read or write error, and with no callback when it is ended by Stop() or a new Connect.
//
// Thread safety: Connect, ReceiveHeader, ReceiveBody, SendMessage, Close and Stop may be called
// from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "IO_SERVICE_EX.h"

class CAsyncTcpSocket : public std::enable_shared_from_this<CAsyncTcpSocket> {
 public:
  using tcp = boost::asio::ip::tcp;

  // What closing a socket or cancelling a wait makes of the operations still pending on it.
  static bool IsAborted(const boost::system::error_code& error);

  CAsyncTcpSocket();
  virtual ~CAsyncTcpSocket();
  CAsyncTcpSocket(const CAsyncTcpSocket&) = delete;
  CAsyncTcpSocket& operator=(const CAsyncTcpSocket&) = delete;

  // After a connect succeeded, or failed for the last time, or was cancelled by Close().
  virtual void OnConnect(const boost::system::error_code& error) = 0;
  virtual void OnClose() = 0;
  virtual void OnReceiveHeader() = 0;
  virtual void OnReceiveBody() = 0;
  virtual void OnSend(const boost::system::error_code& error) = 0;

  // Connects to a numeric IPv4 or IPv6 address (no name lookup), trying again after intervalMs
  // up to retries more times. An address that does not parse is logged and reported to nobody.
  void Connect(std::string address, unsigned short port, int intervalMs, int retries);
  void Connect(std::string address, unsigned short port);
  // Read exactly n bytes into buffer, which the caller keeps valid until OnReceiveHeader /
  // OnReceiveBody. False when not connected.
  bool ReceiveHeader(char* buffer, unsigned int n);
  bool ReceiveBody(char* buffer, unsigned int n);
  // Writes all n bytes; the caller keeps the buffer valid and starts the next write only after
  // OnSend. False when not connected.
  bool SendMessage(char* buffer, unsigned int n);
  // Closes the connection (after shutting it down when asked); pending operations end as aborted
  // and OnClose follows on the I/O thread. A connect still in progress ends with OnConnect
  // reporting operation_aborted. Does nothing on an idle socket.
  void Close(bool shutdown);
  // Closes at once, abandons any connect in progress, without any callback.
  void Stop();

  bool IsConnected() const;
  // For the acceptor, which accepts a peer into it.
  tcp::socket& GetSocket() { return m_socket; }
  // Remote address as text; empty when closed or unreadable.
  std::string GetEndpointAddress();
  // Remote IPv4 address in host byte order; 0 when closed or unreadable.
  unsigned int GetEndpointAddresstoUlog();
  // Remote port while open (the port last connected to when the remote end is unreadable),
  // 65535 when closed.
  unsigned short GetEndpointPort();
  // The bytes of this side the peer has acknowledged so far on the connection; nullopt when
  // closed or when the kernel does not tell.
  std::optional<std::uint64_t> GetBytesAcked();
  // Called by the acceptor once a peer was accepted into this socket.
  void Handle_Connected(const boost::system::error_code& error);

 private:
  enum class Read { Header, Body };

  void StartAttempt(std::unique_lock<std::mutex>& lock);
  void Handle_Connect(std::uint64_t connection, const boost::system::error_code& error);
  void Handle_Connect_Timeout(std::uint64_t connection, const boost::system::error_code& error);
  bool StartRead(Read kind, char* buffer, unsigned int n);
  void Handle_Read(Read kind, std::uint64_t connection, const boost::system::error_code& error);
  void Handle_Write(std::uint64_t connection, const boost::system::error_code& error);
  void CloseConnection(const std::uint64_t* onlyConnection, bool shutdown);
  void Handle_Close();
  void CloseSocketQuietly();
  // The reference a pending operation holds; null when no shared_ptr owns the socket.
  std::shared_ptr<CAsyncTcpSocket> Self();

  IO_SERVICE_EX* m_service;
  tcp::socket m_socket;
  mutable std::mutex m_mutex;  // guards everything below and the use of m_socket and m_retryTimer
  bool m_connected = false;
  // A connect (an attempt or the wait before the next one) is in progress.
  bool m_connecting = false;
  // Numbers the current connect and connection; a handler of an older one finds it changed.
  std::uint64_t m_connection = 0;
  boost::asio::steady_timer m_retryTimer;
  int m_retryInterval = 0;
  int m_retriesLeft = 0;
  std::string m_address;
  unsigned short m_port = 0;
  const int m_logId;
};
