/*
 * Reads the kernel's TCP sockets in two ways that both give Row lists. Query sends a
 * socket-diagnostics request over netlink and turns each answer into a row with RowOf; ProcNet
 * parses the text tables, with ParseProcAddress decoding the addresses. Both return nullopt when
 * the read fails, as distinct from an empty list, and neither falls back to the other. Both take
 * their settings from one mutex-guarded Sources.
 */
#include "TcpSocketTable.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

std::mutex g_sourcesMutex;
TcpSocketTable::Sources g_sources;  // guarded by g_sourcesMutex

// Returns a copy, so the lock is not held while a socket or file is being read.
TcpSocketTable::Sources CurrentSources() {
  std::lock_guard<std::mutex> lock(g_sourcesMutex);
  return g_sources;
}

// Owns a descriptor, so every return path in Query closes the netlink socket. Copying is deleted
// because two owners would close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

// Walks the attributes that follow the fixed record, where length is what the message holds beyond
// it. A message without the attribute counts as not v6-only.
bool IsV6Only(const nlmsghdr* message, const inet_diag_msg* found) {
  int length = static_cast<int>(message->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(sizeof *found));
  for (const rtattr* attribute = reinterpret_cast<const rtattr*>(found + 1); RTA_OK(attribute, length);
       attribute = RTA_NEXT(attribute, length)) {
    if (attribute->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD(attribute) >= 1)
      return *static_cast<const uint8_t*>(RTA_DATA(attribute)) != 0;
  }
  return false;
}

TcpSocketTable::Row RowOf(const nlmsghdr* message, const inet_diag_msg* found) {
  TcpSocketTable::Row row;
  row.family = found->idiag_family;
  row.state = found->idiag_state;
  // Copies all four words whatever the family; addresses and ports stay in the network order the
  // kernel gives.
  std::memcpy(row.own, found->id.idiag_src, sizeof row.own);
  row.ownPort = found->id.idiag_sport;
  std::memcpy(row.far, found->id.idiag_dst, sizeof row.far);
  row.farPort = found->id.idiag_dport;
  row.uid = static_cast<uid_t>(found->idiag_uid);
  row.v6only = found->idiag_family == AF_INET6 && IsV6Only(message, found);
  return row;
}

// "XXXXXXXX...:PPPP" as /proc/net prints an address: each 32-bit word's value in memory order,
// then the port's value. False when the text is not one of `words` words.
bool ParseProcAddress(const std::string& text, int words, uint32_t address[4], uint16_t& port) {
  const std::size_t colon = text.find(':');
  if (colon != static_cast<std::size_t>(8 * words) || text.size() != colon + 5) return false;
  for (int i = 0; i < words; ++i) {
    char* end = nullptr;
    const std::string word = text.substr(static_cast<std::size_t>(8 * i), 8);
    address[i] = static_cast<uint32_t>(std::strtoul(word.c_str(), &end, 16));
    if (*end != '\0') return false;
  }
  char* end = nullptr;
  port = htons(static_cast<uint16_t>(std::strtoul(text.c_str() + colon + 1, &end, 16)));
  return *end == '\0';
}

}  // namespace

namespace TcpSocketTable {

void UseSources(const Sources& sources) {
  std::lock_guard<std::mutex> lock(g_sourcesMutex);
  g_sources = sources;
}

std::optional<std::vector<Row>> Query(const inet_diag_req_v2& request, bool dump) {
  if (!CurrentSources().query) return std::nullopt;
  const Descriptor link(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (link.Get() < 0) return std::nullopt;
  // The kernel answers at once; the time-out only bounds a kernel that never does.
  const timeval patience{1, 0};
  ::setsockopt(link.Get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);

  // Header and request go out as one contiguous message, whose length field covers both.
  struct {
    nlmsghdr head;
    inet_diag_req_v2 request;
  } query{};
  query.head.nlmsg_len = sizeof query;
  query.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.head.nlmsg_flags = NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0);
  query.head.nlmsg_seq = 1;
  query.request = request;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(link.Get(), &query, sizeof query, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof query))
    return std::nullopt;

  std::vector<Row> rows;
  alignas(nlmsghdr) char answer[16384];
  for (;;) {
    const ssize_t size = ::recv(link.Get(), answer, sizeof answer, 0);
    // A time-out also ends here, and rows already gathered are dropped, so a caller never takes a
    // partial dump for a whole one.
    if (size <= 0) return std::nullopt;
    int left = static_cast<int>(size);
    // One datagram can carry several messages and a dump can span several datagrams, so the outer
    // loop keeps receiving until NLMSG_DONE.
    for (const auto* message = reinterpret_cast<const nlmsghdr*>(answer); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
      if (message->nlmsg_type == NLMSG_DONE) return rows;
      // An exact lookup is answered by one message: the socket, or an error when there is none.
      if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY) return dump ? std::nullopt : std::optional(rows);
      // A shorter message could not hold the record that RowOf reads.
      if (message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
      rows.push_back(RowOf(message, static_cast<const inet_diag_msg*>(NLMSG_DATA(message))));
      if (!dump) return rows;
    }
  }
}

std::optional<std::vector<Row>> ProcNet(int family) {
  const Sources sources = CurrentSources();
  std::ifstream table(family == AF_INET ? sources.procNetTcp : sources.procNetTcp6);
  if (!table) return std::nullopt;
  // An IPv4 address is printed as one 32-bit word, an IPv6 address as four.
  const int words = family == AF_INET ? 1 : 4;
  std::vector<Row> rows;
  std::string line;
  // The kernel's table always starts with the column titles.
  if (!std::getline(table, line)) return std::nullopt;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, own, far, state, queues, timer, retransmits;
    unsigned long uid = 0;
    // The user id is the eighth column; a line that ends before it or has no number there is
    // skipped without failing the read.
    if (!(fields >> slot >> own >> far >> state >> queues >> timer >> retransmits >> uid)) continue;
    Row row;
    row.family = family;
    // The state is printed in hexadecimal: "0A" becomes 10, TCP_LISTEN.
    row.state = static_cast<int>(std::strtoul(state.c_str(), nullptr, 16));
    row.uid = static_cast<uid_t>(uid);
    if (ParseProcAddress(own, words, row.own, row.ownPort) &&
        ParseProcAddress(far, words, row.far, row.farPort))
      rows.push_back(row);
  }
  // The loop ends the same way at the end of the file and on a read error; bad() tells them apart,
  // so a table cut short by an error is not returned.
  if (table.bad()) return std::nullopt;
  return rows;
}

}  // namespace TcpSocketTable
