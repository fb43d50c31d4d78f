// The base of every connection that speaks the block protocol: the data sockets of an open
// file (to the storage server and to peers) and the sockets of the peer listener. Besides the
// asynchronous socket's events it serves one block request at a time.
//
// Threads: the socket events run on the I/O thread; the data-socket handler reads and sets the
// busy flag, the request in flight and the error from its own threads, so those are atomics.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "CAsyncTcpSocket.h"
#include "RequestBlock.h"

class CDataSocket : public CAsyncTcpSocket {
 public:
  enum Mode : unsigned int {
    kModeCdsNode = 1,
    kModePeer = 2,
    kModeAccepted = 3,  // a peer connected to this file's listening port
    kModeStorage = 4,
    kModeGiftAccepted = 5,
    kModeGiftReverse = 6,
  };

  CDataSocket(unsigned int socketId, unsigned int mode) : m_socketId(socketId), m_mode(mode) {}

  // Send the block request; false when it could not be sent.
  virtual bool ReadBlock(REQUEST_BLOCK* request) = 0;
  virtual bool WriteBlock(REQUEST_BLOCK* request) = 0;
  // Handles the packet just received; false closes the socket.
  virtual bool ProcessCommand() = 0;
  // The file is open at the far end: the socket is ready for block requests.
  virtual bool InitComplete() = 0;
  virtual bool IsBlockExist(long long offset) = 0;
  // Forget the owner: no later event of this socket reaches it.
  virtual void ResetParentPointer() = 0;

  // Connects, remembering the IPv4 address for GetPeerAddress.
  void ConnectTo(const std::string& address, unsigned short port, int intervalMs, int retries);
  // The IPv4 address this socket connects or is connected to, in network byte order; 0 when
  // unknown.
  unsigned int GetPeerAddress();

  unsigned int GetSocketID() const { return m_socketId; }
  unsigned int GetMode() const { return m_mode; }
  int GetError() const { return m_error; }
  void SetError(int error) { m_error = error; }
  unsigned int GetOpenCallID() const { return m_openCallId; }
  void SetOpenCallID(unsigned int callId) { m_openCallId = callId; }
  // A further connection of a file already served by another: one that never opens the file
  // fails nobody's call, the file's own connection answers for the open.
  void MarkFurther() { m_further = true; }
  bool IsFurther() const { return m_further; }

  // Noted when the file's open at the far end begins: the socket sends the block open, or a peer
  // connected to the file's port, which must get the file open within the same time.
  void MarkOpenSent() { m_openSentAt = std::chrono::steady_clock::now().time_since_epoch().count(); }
  // The far end was asked to open the file at least `limit` ago and has not opened it.
  bool IsOpenOverdue(std::chrono::steady_clock::time_point now, std::chrono::seconds limit);

  std::atomic<bool> m_bUsed{false};                  // busy: serving a request
  std::atomic<REQUEST_BLOCK*> m_pReqBlock{nullptr};  // the request being served (not owned)

 private:
  const unsigned int m_socketId;
  const unsigned int m_mode;
  std::atomic<int> m_error{0};
  std::atomic<unsigned int> m_openCallId{0};
  std::atomic<bool> m_further{false};
  std::atomic<unsigned int> m_peerAddress{0};
  std::atomic<std::chrono::steady_clock::rep> m_openSentAt{0};  // 0: not asked yet
};
