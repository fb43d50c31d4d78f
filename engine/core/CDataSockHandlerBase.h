// What the node-transfer data manager asks of its data-socket handler, the scheduler between a
// file's calls and its data sockets: queue reads, serve them over the file's node sockets, take
// the sockets' events and keep the sockets. The handler reports back through the manager's
// Notify* operations and asks it for nodes (NodeRequest) when it has no socket.
#pragma once

#include <memory>

#include "CDataSocket.h"

class CDataSockHandlerBase {
 public:
  virtual ~CDataSockHandlerBase() = default;

  // Cuts a read into one request per block it touches and queues them.
  virtual void PushReadBlockList(unsigned int callId, int clientType, long long offset, unsigned int size,
                                 unsigned char* buffer, const char* snack, const char* auth) = 0;
  // Serves the queued reads from the block cache or over ready, idle node sockets, read-only.
  virtual void ProcessDataBlock() = 0;
  // Drops the front request when it belongs to that call.
  virtual void PopfrontBlockList(unsigned int callId) = 0;
  // A socket's read came back (its error code tells how).
  virtual void ReadResponse(unsigned int socketId) = 0;
  // A socket closed: its request goes back to the queue and the socket leaves the handler.
  virtual void CloseEventSocket(unsigned int socketId) = 0;
  virtual void AttachSocket(const std::shared_ptr<CDataSocket>& socket) = 0;
  virtual unsigned int GetDataSocketCnt() = 0;
  // stop: every socket stops at once, without events. Otherwise the first socket closes, its
  // close event to follow. True when a close event is to come.
  virtual bool DestroyHandler(bool stop) = 0;
};
