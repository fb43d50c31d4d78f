// The user that owns the socket at the other end of a connection, as the kernel records it: the
// command port serves only connections whose far end belongs to the engine's own user.
//
// For a local (AF_UNIX) socket the kernel hands the peer's credentials over (SO_PEERCRED). For a
// TCP connection over IPv4 loopback the far end is a socket of this machine, found in the
// kernel's socket table by the connection's four addresses: through the socket-diagnostics
// netlink query first, and through /proc/net/tcp and /proc/net/tcp6 (an IPv6 socket may reach an
// IPv4 listener through a mapped address) where that query is not available. No answer means
// the owner is unknown, and callers refuse such a connection.
//
// Thread safety: free functions without shared state; each query opens and closes what it reads.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <optional>

namespace PeerOwner {

// The uid owning the far end of the connected socket fd; nullopt when it cannot be told.
std::optional<uid_t> Uid(int fd);

// The uid owning the TCP socket whose own address is peer and whose far end is local (the two
// ends of a connection as the accepting side sees them), by each of the two sources.
std::optional<uid_t> UidFromSockDiag(const sockaddr_in& peer, const sockaddr_in& local);
std::optional<uid_t> UidFromProcNet(const sockaddr_in& peer, const sockaddr_in& local);

}  // namespace PeerOwner
