#include "PeerOwner.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <vector>

#include "TcpSocketTable.h"

namespace {

// The kernel's state of a connection request not yet accepted (not in <netinet/tcp.h>).
constexpr int kNewSynRecv = 12;

// Socket states whose table entry names no owning process: a connection in TIME_WAIT keeps no
// socket of a process, a listener is not a connection's end, and a request not yet accepted is
// the listener's.
bool HasOwner(int state) { return state != TCP_LISTEN && state != TCP_TIME_WAIT && state != kNewSynRecv; }

// The IPv4 address of a socket's end, where it has one: an IPv6 socket reaches an IPv4 socket
// through a mapped address (::ffff:a.b.c.d).
std::optional<uint32_t> Ipv4Of(int family, const uint32_t words[4]) {
  if (family == AF_INET) return words[0];
  if (words[0] == 0 && words[1] == 0 && words[2] == htonl(0xFFFF)) return words[3];
  return std::nullopt;
}

// The owner of the socket among rows whose own end is self and whose far end is other.
std::optional<uid_t> OwnerIn(const std::vector<TcpSocketTable::Row>& rows, const sockaddr_in& self,
                             const sockaddr_in& other) {
  for (const TcpSocketTable::Row& row : rows) {
    if (row.ownPort != self.sin_port || row.farPort != other.sin_port ||
        Ipv4Of(row.family, row.own) != self.sin_addr.s_addr || Ipv4Of(row.family, row.far) != other.sin_addr.s_addr)
      continue;
    if (!HasOwner(row.state)) return std::nullopt;
    return row.uid;
  }
  return std::nullopt;
}

}  // namespace

namespace PeerOwner {

std::optional<uid_t> UidFromSockDiag(const sockaddr_in& peer, const sockaddr_in& local) {
  inet_diag_req_v2 request{};
  request.sdiag_family = AF_INET;
  request.sdiag_protocol = IPPROTO_TCP;
  request.idiag_states = ~0u;
  // An exact lookup: the socket whose own end is src and whose far end is dst.
  request.id.idiag_sport = peer.sin_port;
  request.id.idiag_dport = local.sin_port;
  request.id.idiag_src[0] = peer.sin_addr.s_addr;
  request.id.idiag_dst[0] = local.sin_addr.s_addr;
  request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  const std::optional<std::vector<TcpSocketTable::Row>> rows = TcpSocketTable::Query(request, false);
  if (!rows) return std::nullopt;
  return OwnerIn(*rows, peer, local);
}

std::optional<uid_t> UidFromProcNet(const sockaddr_in& peer, const sockaddr_in& local) {
  for (const int family : {AF_INET, AF_INET6})
    if (const auto rows = TcpSocketTable::ProcNet(family))
      if (auto uid = OwnerIn(*rows, peer, local)) return uid;
  return std::nullopt;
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
