// How far a TCP connection has come, as the kernel counts it: the bytes of this side that the far
// end has acknowledged. A far end still taking a long reply moves this on while it reads, even
// when this side's writes all went into the kernel's buffer long ago.
//
// Thread safety: a free function without shared state.
#pragma once

#include <cstdint>
#include <optional>

namespace TcpProgress {

// The bytes sent on the connected TCP socket fd that the far end has acknowledged; nullopt when
// the kernel does not tell (not a TCP socket, or a kernel that does not count them).
std::optional<uint64_t> BytesAcked(int fd);

}  // namespace TcpProgress
