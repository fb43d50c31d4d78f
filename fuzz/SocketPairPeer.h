// The far end of an engine socket in a fuzz run: the socket is given one end of a local socket
// pair, and the target writes the peer's stream into the other.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "CAsyncTcpSocket.h"
#include "FuzzCheck.h"

namespace fuzz {

// Writes the bytes; stops early when the socket has closed its end.
inline void WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = send(fd, data, size, MSG_NOSIGNAL);
    if (written <= 0) return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

// Gives the socket one end of a new local socket pair; returns the peer's end.
inline int ConnectToSocketPair(CAsyncTcpSocket& socket) {
  int ends[2];
  FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0);
  boost::system::error_code error;
  socket.GetSocket().assign(boost::asio::ip::tcp::v4(), ends[0], error);
  FUZZ_CHECK(!error);
  return ends[1];
}

// Writes the peer's whole stream, then ends it, as a peer that has said everything.
inline void SendStreamAndEnd(int peer, const uint8_t* data, size_t size) {
  WriteAll(peer, data, size);
  shutdown(peer, SHUT_WR);
}

}  // namespace fuzz
