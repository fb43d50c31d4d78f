// The kernel's table of TCP sockets, as the engine's command port and the client API library
// read it to learn which user owns a socket: through the socket-diagnostics netlink query, or
// through /proc/net/tcp and /proc/net/tcp6 where that query is not available.
//
// Tests point the reads at fixture tables (UseSources); the product always reads the kernel's.
//
// Thread safety: the functions may be called from any thread; each read opens and closes what it
// reads. UseSources takes effect for the reads that start after it.
#pragma once

#include <linux/inet_diag.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TcpSocketTable {

// One socket. Addresses are in network order, four words for IPv6 (an IPv4 address fills the
// first); ports in network order.
struct Row {
  int family = 0;  // AF_INET or AF_INET6
  int state = 0;   // the kernel's TCP state: TCP_LISTEN, TCP_ESTABLISHED, ...
  uint32_t own[4] = {};
  uint16_t ownPort = 0;
  uint32_t far[4] = {};
  uint16_t farPort = 0;
  uid_t uid = 0;
  bool v6only = false;  // told by the query only; the /proc tables leave it false
};

// The sockets the query names: one exact socket (dump false; no row when there is none), or every
// socket of its family and states (dump true). Nullopt when the query could not be made or did
// not answer whole.
std::optional<std::vector<Row>> Query(const inet_diag_req_v2& request, bool dump);

// Every row of /proc/net/tcp (AF_INET) or /proc/net/tcp6 (AF_INET6); nullopt when unreadable.
std::optional<std::vector<Row>> ProcNet(int family);

// Where the table is read from. The default is the kernel's; a test names files in the /proc/net
// layout instead and leaves the query out, as on a kernel without it.
struct Sources {
  bool query = true;
  std::string procNetTcp = "/proc/net/tcp";
  std::string procNetTcp6 = "/proc/net/tcp6";
};
// For tests: the reads from now on go to sources; UseSources({}) goes back to the kernel's.
void UseSources(const Sources& sources);

}  // namespace TcpSocketTable
