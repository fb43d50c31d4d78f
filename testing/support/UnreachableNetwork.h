// An address on no network this machine can reach, for tests of the "no network" path.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kc::testing {

// Linux answers a TCP connection to a multicast group with "network unreachable", whatever the
// routes of the machine.
inline constexpr const char* kUnreachableAddress = "224.0.0.1";

// Whether a TCP connection to the address fails at once because the network is unreachable.
inline bool NetworkIsUnreachable(const char* address = kUnreachableAddress) {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(80);
  inet_pton(AF_INET, address, &target.sin_addr);
  const bool unreachable =
      connect(probe, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 && errno == ENETUNREACH;
  close(probe);
  return unreachable;
}

}  // namespace kc::testing
