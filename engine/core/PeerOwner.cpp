#include "PeerOwner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The kernel's state of a connection request not yet accepted (not in <netinet/tcp.h>).
constexpr int kNewSynRecv = 12;

// Socket states whose table entry names no owning process: a connection in TIME_WAIT keeps no
// socket of a process, a listener is not a connection's end, and a request not yet accepted is
// the listener's.
bool HasOwner(int state) { return state != TCP_LISTEN && state != TCP_TIME_WAIT && state != kNewSynRecv; }

class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

// An address as /proc/net/tcp prints it: the 32-bit value in memory order, then the port.
std::string ProcText(const sockaddr_in& address) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X:%04X", address.sin_addr.s_addr, ntohs(address.sin_port));
  return text;
}

// The same address as /proc/net/tcp6 prints it for an IPv6 socket, mapped (::ffff:a.b.c.d).
std::string ProcText6(const sockaddr_in& address) {
  char text[40];
  std::snprintf(text, sizeof text, "0000000000000000FFFF0000%08X:%04X", address.sin_addr.s_addr,
                ntohs(address.sin_port));
  return text;
}

// Looks through one table for the socket whose own address is self and whose far end is other.
std::optional<uid_t> FindInTable(const char* path, const std::string& self, const std::string& other) {
  std::ifstream table(path);
  std::string line;
  std::getline(table, line);  // the column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, own, far, state, queues, timer, retransmits;
    unsigned long uid = 0;
    if (!(fields >> slot >> own >> far >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (strcasecmp(own.c_str(), self.c_str()) != 0 || strcasecmp(far.c_str(), other.c_str()) != 0) continue;
    if (!HasOwner(static_cast<int>(std::strtoul(state.c_str(), nullptr, 16)))) return std::nullopt;
    return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

}  // namespace

namespace PeerOwner {

std::optional<uid_t> UidFromSockDiag(const sockaddr_in& peer, const sockaddr_in& local) {
  const Descriptor link(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (link.Get() < 0) return std::nullopt;
  // The kernel answers at once; the time-out only bounds a kernel that never does.
  const timeval patience{1, 0};
  ::setsockopt(link.Get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);

  struct {
    nlmsghdr head;
    inet_diag_req_v2 request;
  } query{};
  query.head.nlmsg_len = sizeof query;
  query.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.head.nlmsg_flags = NLM_F_REQUEST;
  query.head.nlmsg_seq = 1;
  query.request.sdiag_family = AF_INET;
  query.request.sdiag_protocol = IPPROTO_TCP;
  query.request.idiag_states = ~0u;
  // An exact lookup: the socket whose own end is src and whose far end is dst.
  query.request.id.idiag_sport = peer.sin_port;
  query.request.id.idiag_dport = local.sin_port;
  query.request.id.idiag_src[0] = peer.sin_addr.s_addr;
  query.request.id.idiag_dst[0] = local.sin_addr.s_addr;
  query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(link.Get(), &query, sizeof query, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof query))
    return std::nullopt;

  alignas(nlmsghdr) char answer[8192];
  const ssize_t size = ::recv(link.Get(), answer, sizeof answer, 0);
  if (size <= 0) return std::nullopt;
  // An exact lookup is answered by one message: the socket, or an error when there is none.
  const auto* message = reinterpret_cast<const nlmsghdr*>(answer);
  const auto received = static_cast<std::size_t>(size);
  if (received < NLMSG_LENGTH(sizeof(inet_diag_msg)) || message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)) || message->nlmsg_len > received)
    return std::nullopt;
  const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
  if (found->id.idiag_sport != peer.sin_port || found->id.idiag_dport != local.sin_port ||
      !HasOwner(found->idiag_state))
    return std::nullopt;
  return static_cast<uid_t>(found->idiag_uid);
}

std::optional<uid_t> UidFromProcNet(const sockaddr_in& peer, const sockaddr_in& local) {
  if (auto uid = FindInTable("/proc/net/tcp", ProcText(peer), ProcText(local))) return uid;
  return FindInTable("/proc/net/tcp6", ProcText6(peer), ProcText6(local));
}

std::optional<uid_t> Uid(int fd) {
  sockaddr_storage far{};
  socklen_t farSize = sizeof far;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&far), &farSize) != 0) return std::nullopt;
  if (far.ss_family == AF_UNIX) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return credentials.uid;
  }
  if (far.ss_family != AF_INET) return std::nullopt;
  sockaddr_in own{};
  socklen_t ownSize = sizeof own;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize) != 0 || own.sin_family != AF_INET)
    return std::nullopt;
  const auto& peer = reinterpret_cast<const sockaddr_in&>(far);
  if (auto uid = UidFromSockDiag(peer, own)) return uid;
  return UidFromProcNet(peer, own);
}

}  // namespace PeerOwner
