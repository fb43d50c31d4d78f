/*
 * Remembers which IPv4 peer a data socket talks to and tells when its file open has taken too
 * long.
 */
#include "CDataSocket.h"

#include <arpa/inet.h>

void CDataSocket::ConnectTo(const std::string& address, unsigned short port, int intervalMs, int retries) {
  in_addr parsed{};
  // A host name does not parse and stores 0, which sends GetPeerAddress to the connection's
  // endpoint instead.
  m_peerAddress = inet_pton(AF_INET, address.c_str(), &parsed) == 1 ? parsed.s_addr : 0;
  Connect(address, port, intervalMs, retries);
}

unsigned int CDataSocket::GetPeerAddress() {
  if (const unsigned int address = m_peerAddress) return address;
  // An accepted socket knows its peer only from the connection, in host byte order.
  const unsigned int endpoint = GetEndpointAddresstoUlog();
  return endpoint ? htonl(endpoint) : 0;
}

bool CDataSocket::IsOpenOverdue(std::chrono::steady_clock::time_point now, std::chrono::seconds limit) {
  // Loaded once, so the zero test and the subtraction see one value even if MarkOpenSent runs
  // meanwhile.
  const std::chrono::steady_clock::rep sent = m_openSentAt;
  if (sent == 0 || InitComplete()) return false;
  return now - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(sent)) >= limit;
}
