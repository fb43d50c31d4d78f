#include "ListenerOwner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The kernel's table gives this state as "0A".
constexpr unsigned long kListenState = TCP_LISTEN;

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

bool IsV6Only(const nlmsghdr* message, const inet_diag_msg* found) {
  int length = static_cast<int>(message->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(sizeof *found));
  for (const rtattr* attribute = reinterpret_cast<const rtattr*>(found + 1); RTA_OK(attribute, length);
       attribute = RTA_NEXT(attribute, length)) {
    if (attribute->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD(attribute) >= 1)
      return *static_cast<const uint8_t*>(RTA_DATA(attribute)) != 0;
  }
  return false;
}

// "XXXXXXXX" per 32-bit word of an address as /proc/net prints it (the word's value in memory
// order), then ":PPPP".
std::string ProcText(const uint32_t* words, int count, uint16_t port) {
  std::string text;
  char word[9];
  for (int i = 0; i < count; ++i) {
    std::snprintf(word, sizeof word, "%08X", words[i]);
    text += word;
  }
  char portText[6];
  std::snprintf(portText, sizeof portText, ":%04X", ntohs(port));
  return text + portText;
}

}  // namespace

namespace ListenerOwner {

// Nullopt also when the query did not answer whole.
std::optional<std::vector<uid_t>> UidsFromSockDiag(int family, const sockaddr_in& address) {
  const Descriptor link(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (link.Get() < 0) return std::nullopt;
  // The kernel answers at once; the time-out only bounds a kernel that never does.
  const timeval patience{1, 0};
  ::setsockopt(link.Get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);

  struct {
    nlmsghdr head;
    inet_diag_req_v2 request;
  } query{};
  query.head.nlmsg_len = sizeof query;
  query.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.head.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  query.head.nlmsg_seq = 1;
  query.request.sdiag_family = static_cast<uint8_t>(family);
  query.request.sdiag_protocol = IPPROTO_TCP;
  query.request.idiag_states = 1u << TCP_LISTEN;
  query.request.id.idiag_sport = address.sin_port;  // the kernel may leave out other ports
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(link.Get(), &query, sizeof query, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof query))
    return std::nullopt;

  std::vector<uid_t> owners;
  alignas(nlmsghdr) char answer[16384];
  for (;;) {
    const ssize_t size = ::recv(link.Get(), answer, sizeof answer, 0);
    if (size <= 0) return std::nullopt;
    int left = static_cast<int>(size);
    for (const auto* message = reinterpret_cast<const nlmsghdr*>(answer); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
      if (message->nlmsg_type == NLMSG_DONE) return owners;
      if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // NLMSG_ERROR among them
      if (message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
      const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
      if (found->idiag_family != family || found->idiag_state != TCP_LISTEN ||
          found->id.idiag_sport != address.sin_port)
        continue;
      if (Takes(family, found->id.idiag_src, family == AF_INET6 && IsV6Only(message, found), address))
        owners.push_back(static_cast<uid_t>(found->idiag_uid));
    }
  }
}

std::optional<std::vector<uid_t>> UidsFromProcNet(int family, const sockaddr_in& address) {
  std::ifstream table(family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
  if (!table) return std::nullopt;
  const uint32_t any[4] = {0, 0, 0, 0};
  const uint32_t own[4] = {address.sin_addr.s_addr, 0, 0, 0};
  const uint32_t mapped[4] = {0, 0, htonl(0xFFFF), address.sin_addr.s_addr};
  const std::vector<std::string> taking =
      family == AF_INET
          ? std::vector<std::string>{ProcText(own, 1, address.sin_port), ProcText(any, 1, address.sin_port)}
          : std::vector<std::string>{ProcText(any, 4, address.sin_port),
                                     ProcText(mapped, 4, address.sin_port)};
  std::vector<uid_t> owners;
  std::string line;
  std::getline(table, line);  // the column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    unsigned long uid = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (std::strtoul(state.c_str(), nullptr, 16) != kListenState) continue;
    if (std::any_of(taking.begin(), taking.end(), [&local](const std::string& text) {
          return strcasecmp(text.c_str(), local.c_str()) == 0;
        }))
      owners.push_back(static_cast<uid_t>(uid));
  }
  return owners;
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

bool OwnedByThisUser(const sockaddr_in& address) {
  const std::optional<std::vector<uid_t>> owners = Uids(address);
  return owners && !owners->empty() && std::none_of(owners->begin(), owners->end(), IsOther);
}

bool HeldByAnotherUser(const sockaddr_in& address) {
  const std::optional<std::vector<uid_t>> owners = Uids(address);
  return owners && std::any_of(owners->begin(), owners->end(), IsOther);
}

}  // namespace ListenerOwner
