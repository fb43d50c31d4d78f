// Test helper: a loopback server that speaks the node-directory records (header, body, CRC
// trailer), written out from their byte layout on their own, apart from the engine's codec. It
// stands in for the directory service or for a data node: every whole record received is kept
// and handed to a responder, whose answers go back on the same connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ByteCoding.h"

namespace cds_test {

// The CRC-32 register (reflected polynomial 0xEDB88320) after the bytes, from 0, without
// presetting or inversion, computed bit by bit.
inline uint32_t Crc(const std::string& bytes) {
  uint32_t crc = 0;
  for (const char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  return crc;
}

// {u32 version 0x03010000, u32 type, u32 length, u32 check}, the body, the CRC.
inline std::string Record(uint32_t type, const std::string& body, bool goodCrc = true,
                          uint32_t version = 0x03010000) {
  std::string out;
  const auto length = static_cast<uint32_t>(body.size());
  AppendFixed<uint32_t>(out, version);
  AppendFixed<uint32_t>(out, type);
  AppendFixed<uint32_t>(out, length);
  AppendFixed<uint32_t>(out, version ^ type ^ length);
  out += body;
  AppendFixed<uint32_t>(out, Crc(out) + (goodCrc ? 0 : 1));
  return out;
}

struct Received {
  int connection;  // numbered from 0 in accept order
  uint32_t type;
  std::string body;
  std::string raw;
};

class CdsTestPeer {
 public:
  // The records to send back for one received record.
  using Responder = std::function<std::vector<std::string>(const Received&)>;

  explicit CdsTestPeer(Responder responder) : m_responder(std::move(responder)) {
    m_listenerFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listenerFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(m_listenerFd, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    ::listen(m_listenerFd, 16);
    m_thread = std::thread([this] { Run(); });
  }
  ~CdsTestPeer() {
    m_stop = true;
    m_thread.join();
    // The listener first, so that a client that sees its connection end cannot come back.
    ::close(m_listenerFd);
    for (const Connection& connection : m_connections)
      if (connection.fd >= 0) ::close(connection.fd);
  }
  CdsTestPeer(const CdsTestPeer&) = delete;
  CdsTestPeer& operator=(const CdsTestPeer&) = delete;

  unsigned short port() const { return m_port; }

  std::vector<Received> Records() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  // The records of that type received so far.
  std::vector<Received> Records(uint32_t type) {
    std::vector<Received> matching;
    for (const Received& record : Records())
      if (record.type == type) matching.push_back(record);
    return matching;
  }
  int Accepted() { return m_accepted; }
  // Connections the other end has closed.
  int Closed() { return m_closed; }

 private:
  struct Connection {
    int fd;
    int number;
    std::string pending;
  };

  void Run() {
    while (!m_stop) {
      std::vector<pollfd> waits{{m_listenerFd, POLLIN, 0}};
      for (const Connection& connection : m_connections)
        waits.push_back({connection.fd, static_cast<short>(connection.fd >= 0 ? POLLIN : 0), 0});
      if (::poll(waits.data(), waits.size(), 20) <= 0) continue;
      if (waits[0].revents & POLLIN) {
        const int fd = ::accept(m_listenerFd, nullptr, nullptr);
        if (fd >= 0) m_connections.push_back({fd, m_accepted++, {}});
      }
      for (std::size_t i = 1; i < waits.size(); ++i)
        if (waits[i].revents & (POLLIN | POLLHUP | POLLERR)) ReadFrom(m_connections[i - 1]);
    }
  }

  void ReadFrom(Connection& connection) {
    char chunk[65536];
    const ssize_t count = ::recv(connection.fd, chunk, sizeof chunk, 0);
    if (count <= 0) {
      ::close(connection.fd);
      connection.fd = -1;
      ++m_closed;
      return;
    }
    connection.pending.append(chunk, static_cast<std::size_t>(count));
    while (connection.pending.size() >= 16) {
      const std::size_t size = 16 + GetFixed<uint32_t>(connection.pending, 8) + 4;
      if (connection.pending.size() < size) break;
      Received record{connection.number, GetFixed<uint32_t>(connection.pending, 4),
                      connection.pending.substr(16, size - 20), connection.pending.substr(0, size)};
      connection.pending.erase(0, size);
      {
        std::lock_guard lock(m_mutex);
        m_received.push_back(record);
      }
      for (const std::string& reply : m_responder(record))
        if (::send(connection.fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) break;
    }
  }

  int m_listenerFd = -1;
  unsigned short m_port = 0;
  Responder m_responder;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::vector<Connection> m_connections;
  std::mutex m_mutex;
  std::vector<Received> m_received;
  std::atomic<int> m_accepted{0};
  std::atomic<int> m_closed{0};
};

}  // namespace cds_test
