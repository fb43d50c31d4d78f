/*
 * Looks up which user owns the listener at the far end of a connection and admits the connection
 * only if that is this process's user.
 */
#include "api/CServiceSocket.h"

#include <sys/socket.h>

#include "CSysLog.h"
#include "ListenerOwner.h"
#include "VentrixAPI.h"

namespace ventrix_api {

bool CServiceSocket::AdmitsPeer(int fd) {
  sockaddr_in engine{};
  socklen_t size = sizeof engine;
  // Only an IPv4 peer address is looked up; a failed getpeername or another address family counts
  // as unknown, which refuses the connection.
  const ListenerOwner::Owner owner =
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&engine), &size) == 0 && engine.sin_family == AF_INET
          ? ListenerOwner::ListenerOf(engine)
          : ListenerOwner::Owner::kUnknown;
  // When getpeername fails, engine is still zeroed and the log shows port 0.
  const unsigned port = ntohs(engine.sin_port);
  switch (owner) {
    case ListenerOwner::Owner::kThisUser:
      return true;
    case ListenerOwner::Owner::kAnotherUser:
      CSysLog::Instance()->SysLog(
          5, "CServiceSocket::Connect Error : port %u is held by another user's program", port);
      OnConnect(kPortOfAnotherUser);
      return false;
    case ListenerOwner::Owner::kUnknown:
      break;
  }
  // Nothing was seen of another user: a failed connect like any other, tried again.
  CSysLog::Instance()->SysLog(
      5, "CServiceSocket::Connect Error : the owner of the listener on port %u could not be checked", port);
  return false;
}

}  // namespace ventrix_api
