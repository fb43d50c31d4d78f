// The users that own the listening sockets which take TCP connections to an IPv4 address and
// port, as the kernel records them: the client API library speaks on the engine's command port
// only when every such listener belongs to its own user.
//
// It is the listener that is looked up, not the far end of a connection: until the server accepts
// a connection, some kernels record no owner for that end.
//
// The kernel's socket table is read through the socket-diagnostics netlink query, and through
// /proc/net/tcp and /proc/net/tcp6 where that query is not available. A connection to a.b.c.d:p
// is taken by an IPv4 listener on a.b.c.d or on the wildcard address, and by an IPv6 listener on
// the wildcard or the mapped address ::ffff:a.b.c.d unless that one is IPv6-only (the /proc
// tables do not tell, so there such a listener always counts).
//
// Thread safety: free functions without shared state; each query opens and closes what it reads.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <optional>
#include <vector>

namespace ListenerOwner {

// The owners of the listeners that take connections to address (its port included), one entry
// per listener; nullopt when the kernel's table could not be read.
std::optional<std::vector<uid_t>> Uids(const sockaddr_in& address);

enum class Owner {
  kThisUser,     // listeners take connections to address, and all are this process's effective user's
  kAnotherUser,  // a listener of another user takes connections to address
  // The table could not be read, or it shows no listener (one that has just closed, as while the
  // engine restarts): whose the connection's far end is could not be checked.
  kUnknown,
};

// Whose listener takes connections to address.
Owner ListenerOf(const sockaddr_in& address);
// True when a listener of another user takes connections to address.
bool HeldByAnotherUser(const sockaddr_in& address);

// The listeners of one family (AF_INET or AF_INET6) that take connections to address, by each of
// the two sources; nullopt when that source could not be read.
std::optional<std::vector<uid_t>> UidsFromSockDiag(int family, const sockaddr_in& address);
std::optional<std::vector<uid_t>> UidsFromProcNet(int family, const sockaddr_in& address);

}  // namespace ListenerOwner
