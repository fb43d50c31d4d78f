// A blocking IPv4 TCP client socket: connect to a dotted address, send, receive, wait for data,
// set options, and close abortively (a reset, not an orderly close).
//
// Every failure closes the socket; callers see a false or non-positive result.
//
// Thread safety: one thread may receive (or wait to) while another sends and a third closes. Close() shuts
// the connection down at once, which wakes a thread blocked in Recv, WaitRecv or Send, but the
// descriptor itself is released only when no call is using it any more. So a thread that was
// blocked on the socket can never go on to read or write a descriptor number that the system
// has meanwhile handed to another socket or file.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

class CTcpClientSocket {
 public:
  static constexpr unsigned int kNoTimeout = 0xFFFFFFFF;

  CTcpClientSocket();
  ~CTcpClientSocket();
  CTcpClientSocket(const CTcpClientSocket&) = delete;
  CTcpClientSocket& operator=(const CTcpClientSocket&) = delete;

  // Opens a new IPv4 stream socket in place of any current one. True when it worked.
  bool Create();
  // Blocking connect to a dotted IPv4 address (no name lookup). Opens a socket first when there
  // is none; on failure the socket is closed.
  bool Connect(const char* host, unsigned short port);
  // Shuts both directions down and resets the connection; harmless when already closed.
  void Close();

  // One send / receive call: the byte count when above 0; otherwise the socket is closed and
  // the result (0, or -1 also when there is no socket) returned.
  int Send(const char* data, int length);
  int Recv(char* buffer, int length);
  // Waits until data can be read and reads it: the byte count, or 0 when the socket is (or gets)
  // closed or the peer ended the connection. timeoutSeconds only bounds each wait between looks
  // at whether the socket was closed meanwhile; kNoTimeout waits without limit.
  int WaitRecv(char* buffer, int length, unsigned int timeoutSeconds);

  enum class Readiness { kReadable, kTimedOut, kClosed, kWoken };
  // Waits up to timeoutMs (-1: without limit) until data, the end of the stream or a failure can
  // be read, without reading. kClosed when there is no socket or it was closed meanwhile;
  // kWoken when wakeFd (unless -1) became readable first, which the caller then drains.
  Readiness WaitReadable(int timeoutMs, int wakeFd = -1);
  // One receive that does not wait: the byte count; kNothingYet when no data is there now;
  // otherwise (no socket, end of stream, failure) 0, and the socket is closed.
  static constexpr int kNothingYet = -1;
  int TryRecv(char* buffer, int length);

  // Socket options; a failure closes the socket and gives false.
  bool SetSendBufsize(unsigned int bytes);
  bool SetRecvBufsize(unsigned int bytes);
  bool SetSendTimeout(int seconds, int microseconds);

  bool IsValid() const { return m_valid; }
  // The current descriptor, -1 when there is no socket.
  int GetDescriptor() const;

 private:
  // One open descriptor; closed when the last user lets go of it.
  struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor();
    const int fd;
  };
  using DescriptorRef = std::shared_ptr<Descriptor>;

  DescriptorRef Current() const;
  static constexpr int kWouldBlock = -2;
  // One receive call on the descriptor: the byte count, or kWouldBlock when flags hold
  // MSG_DONTWAIT and nothing is there; otherwise it closes the descriptor and returns 0 (end of
  // stream) or -1 (failure).
  int ReceiveOn(const DescriptorRef& descriptor, char* buffer, int length, int flags);
  void CloseIfCurrent(const DescriptorRef& descriptor);
  static void Abort(int fd);
  bool SetOption(int level, int name, const void* value, unsigned int size);

  mutable std::mutex m_mutex;  // guards m_descriptor
  DescriptorRef m_descriptor;
  std::atomic<bool> m_valid{false};
};
