#include "ListenerOwner.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>

#include "TcpSocketTable.h"

namespace {

// The IPv6 address words (network order) of ::ffff:address.
bool IsMapped(const uint32_t words[4], uint32_t address) {
  return words[0] == 0 && words[1] == 0 && words[2] == htonl(0xFFFF) && words[3] == address;
}

bool IsWildcard6(const uint32_t words[4]) {
  return std::all_of(words, words + 4, [](uint32_t w) { return w == 0; });
}

// Whether a listener of the family on src (four words, only the first for IPv4) takes
// connections to address.
bool Takes(int family, const uint32_t src[4], bool v6only, const sockaddr_in& address) {
  if (family == AF_INET) return src[0] == address.sin_addr.s_addr || src[0] == htonl(INADDR_ANY);
  return !v6only && (IsWildcard6(src) || IsMapped(src, address.sin_addr.s_addr));
}

// The owners of the listeners among rows of the family that take connections to address.
std::vector<uid_t> ListenersTaking(const std::vector<TcpSocketTable::Row>& rows, int family,
                                   const sockaddr_in& address) {
  std::vector<uid_t> owners;
  for (const TcpSocketTable::Row& row : rows)
    if (row.family == family && row.state == TCP_LISTEN && row.ownPort == address.sin_port &&
        Takes(family, row.own, row.v6only, address))
      owners.push_back(row.uid);
  return owners;
}

}  // namespace

namespace ListenerOwner {

std::optional<std::vector<uid_t>> UidsFromSockDiag(int family, const sockaddr_in& address) {
  inet_diag_req_v2 request{};
  request.sdiag_family = static_cast<uint8_t>(family);
  request.sdiag_protocol = IPPROTO_TCP;
  request.idiag_states = 1u << TCP_LISTEN;
  request.id.idiag_sport = address.sin_port;  // the kernel may leave out other ports
  const std::optional<std::vector<TcpSocketTable::Row>> rows = TcpSocketTable::Query(request, true);
  if (!rows) return std::nullopt;
  return ListenersTaking(*rows, family, address);
}

std::optional<std::vector<uid_t>> UidsFromProcNet(int family, const sockaddr_in& address) {
  const std::optional<std::vector<TcpSocketTable::Row>> rows = TcpSocketTable::ProcNet(family);
  if (!rows) return std::nullopt;
  return ListenersTaking(*rows, family, address);
}

std::optional<std::vector<uid_t>> Uids(const sockaddr_in& address) {
  std::vector<uid_t> owners;
  for (const int family : {AF_INET, AF_INET6}) {
    std::optional<std::vector<uid_t>> found = UidsFromSockDiag(family, address);
    if (!found) found = UidsFromProcNet(family, address);
    // Without IPv6 in the kernel there is neither its query nor its table, and no listener of it.
    if (!found && family == AF_INET) return std::nullopt;
    if (found) owners.insert(owners.end(), found->begin(), found->end());
  }
  return owners;
}

namespace {
bool IsOther(uid_t owner) { return owner != ::geteuid(); }
}  // namespace

Owner ListenerOf(const sockaddr_in& address) {
  const std::optional<std::vector<uid_t>> owners = Uids(address);
  if (!owners || owners->empty()) return Owner::kUnknown;
  return std::any_of(owners->begin(), owners->end(), IsOther) ? Owner::kAnotherUser : Owner::kThisUser;
}

bool HeldByAnotherUser(const sockaddr_in& address) { return ListenerOf(address) == Owner::kAnotherUser; }

}  // namespace ListenerOwner
