// A blocking IPv4 TCP client socket: connect to a dotted address, send, receive, wait for data,
// set options, and close abortively (a reset, not an orderly close).
//
// Every failure closes the socket; callers see a false or non-positive result.
//
// Thread safety: one thread may receive while another sends and a third closes. Close() shuts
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
  // One receive call on the descriptor; closes it on failure or end of stream.
  int ReceiveOn(const DescriptorRef& descriptor, char* buffer, int length);
  void CloseIfCurrent(const DescriptorRef& descriptor);
  static void Abort(int fd);
  bool SetOption(int level, int name, const void* value, unsigned int size);

  mutable std::mutex m_mutex;  // guards m_descriptor
  DescriptorRef m_descriptor;
  std::atomic<bool> m_valid{false};
};
