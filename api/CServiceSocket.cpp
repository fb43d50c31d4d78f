#include "api/CServiceSocket.h"

#include <sys/socket.h>

#include "CSysLog.h"
#include "EngineResult.h"
#include "ListenerOwner.h"

namespace ventrix_api {

bool CServiceSocket::AdmitsPeer(int fd) {
  sockaddr_in engine{};
  socklen_t size = sizeof engine;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&engine), &size) == 0 && engine.sin_family == AF_INET &&
      ListenerOwner::OwnedByThisUser(engine))
    return true;
  CSysLog::Instance()->SysLog(5, "CServiceSocket::Connect Error : port %u is held by another user's program",
                              static_cast<unsigned>(ntohs(engine.sin_port)));
  OnConnect(EngineResult::kPortOfAnotherUser);
  return false;
}

}  // namespace ventrix_api
