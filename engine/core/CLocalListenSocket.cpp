#include "CLocalListenSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "CCmdSocket.h"
#include "CSysLog.h"
#include "PeerOwner.h"

namespace {

constexpr int kDebug = CSysLog::LOG_DEBUG;

// Errors after which accept may succeed on a later try: pending network errors of the new
// connection and a momentary lack of descriptors or memory.
bool IsPassing(int error) {
  switch (error) {
    case EAGAIN:
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return true;
    default:
      return false;
  }
}

void SetTimeouts(int fd, int seconds) {
  timeval timeout{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

}  // namespace

CLocalListenSocket::~CLocalListenSocket() {
  CSysLog::Instance()->SysLog(kDebug, "~CLocalListenSocket()");
  StopAccepting();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

int CLocalListenSocket::Create(int port) {
  if (port < 0 || port > 65535) return -1;
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) {
    CSysLog::Instance()->SysLog(kDebug, "[%s:%d]local listen socket create fail(ret=%d, err=%d)", __func__,
                                __LINE__, m_fd, errno);
    return -2;
  }
  const int on = 1;
  ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int ret = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (ret != 0) {
    CSysLog::Instance()->SysLog(kDebug, "[%s:%d]local listen socket bind fail(ret=%d, err=%d)", __func__,
                                __LINE__, ret, errno);
    return -3;
  }
  return 0;
}

int CLocalListenSocket::Listen(int backlog) {
  if (backlog < 1) return -1;
  return ::listen(m_fd, backlog) == 0 ? 0 : -2;
}

int CLocalListenSocket::Accept(CCmdSocket* cmdSocket) {
  m_cmdSocket = cmdSocket;
  m_running = true;
  try {
    m_thread = std::thread([this] { ProcessAccept(); });
  } catch (const std::system_error&) {
    m_running = false;
    return -1;
  }
  CSysLog::Instance()->SysLog(kDebug, "create LocalListenSocket Accept thread success");
  return 0;
}

void CLocalListenSocket::StopAccepting() {
  m_running = false;
  // Wakes a wait in poll at once; the listener is not used again after this.
  if (m_fd >= 0 && m_thread.joinable()) ::shutdown(m_fd, SHUT_RDWR);
  if (m_thread.joinable()) m_thread.join();
}

int CLocalListenSocket::ProcessAccept() {
  while (m_running) {
    pollfd wait{m_fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(kAcceptWait.count()));
    if (!m_running) break;
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      const int error = errno;
      CSysLog::Instance()->SysLog(kDebug, "[%s:%d]command socket accept fail(sock=%d,ret=%d,err=%d)",
                                  "ProcessAccept", __LINE__, m_fd, client, error);
      if (!IsPassing(error)) return -1;
      // Out of descriptors or memory, accept keeps failing for a while: do not spin on it.
      if (error != EAGAIN && error != EINTR) std::this_thread::sleep_for(kAcceptWait);
      continue;
    }
    // Replies go out whole at once; none waits for the acknowledgement of the one before.
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    HandOver(client);
  }
  return 0;
}

void CLocalListenSocket::HandOver(int client) {
  if (!m_running) {
    ::close(client);
    return;
  }
  // Another user on this machine must not reach the session: such a connection is closed before
  // a byte of it is read, and so is one whose owner the kernel cannot tell.
  const std::optional<uid_t> owner = PeerOwner::Uid(client);
  if (!owner || *owner != ::geteuid()) {
    CSysLog::Instance()->SysLog(
        kDebug, "[%s:%d]command socket refused, peer of another user(client_socket=%d,uid=%ld)",
        "ProcessAccept", __LINE__, client, owner ? static_cast<long>(*owner) : -1L);
    ::close(client);
    return;
  }
  CSysLog::Instance()->SysLog(kDebug, "[%s:%d]command socket accept success(client_socket=%d)",
                              "ProcessAccept", __LINE__, client);
  SetTimeouts(client, kClientTimeoutSeconds);
  m_cmdSocket->InsertClientSocket(client);
}
