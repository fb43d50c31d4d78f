// Which listeners take a connection to 127.0.0.1:port, and whose they are, by each source the
// kernel offers.
#include "ListenerOwner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/testsupport/OtherUserProcess.h"

namespace {

using kc::testing::OtherUserProcess;

// Takes the port in host byte order and stores port and address in network order, the form in
// which ListenerOwner compares them with the kernel's rows.
sockaddr_in Loopback(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A listening socket of this process on a kernel-picked port; fd is -1 when it could not be made.
struct OwnListener {
  // port is in host byte order and stays 0 when no listener could be made.
  int fd = -1;
  unsigned short port = 0;

  // Reports failure through fd and not by an assertion, so each test can choose between skipping
  // and failing.
  OwnListener(int family, const char* host, bool v6only = false) {
    fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET) {
      auto& v4 = reinterpret_cast<sockaddr_in&>(address);
      v4.sin_family = AF_INET;
      ::inet_pton(AF_INET, host, &v4.sin_addr);
      size = sizeof v4;
    } else {
      // Set either way, because the system-wide default for IPV6_V6ONLY can differ between
      // machines. It has to be set before bind.
      const int flag = v6only ? 1 : 0;
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &flag, sizeof flag);
      auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
      v6.sin6_family = AF_INET6;
      ::inet_pton(AF_INET6, host, &v6.sin6_addr);
      size = sizeof v6;
    }
    // The port in address is still zero, which lets the kernel pick a free one.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 4) != 0) {
      Close();
      return;
    }
    // bind does not write the picked port back, so it is read from the socket.
    size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                   : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  }
  ~OwnListener() { Close(); }
  // May be called early to free the port; fd is then -1 and the destructor closes nothing a second
  // time.
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct ListenerCase {
  const char* name;
  int family;
  const char* host;
  bool v6only;
  bool takes127;        // takes connections to 127.0.0.1
  bool procNetTellsIt;  // the /proc tables, which cannot see IPv6-only, agree
};

class ListenerOwnerCaseTest : public ::testing::TestWithParam<ListenerCase> {};

// Asks both sources separately and then the combined functions. A machine that cannot make the
// listener, for example one without IPv6, skips the case.
TEST_P(ListenerOwnerCaseTest, FindsTheListenersThatTakeTheConnection) {
  const ListenerCase& c = GetParam();
  OwnListener listener(c.family, c.host, c.v6only);
  if (listener.fd < 0) GTEST_SKIP() << "cannot listen on " << c.host;
  const sockaddr_in address = Loopback(listener.port);
  const std::vector<uid_t> expected = c.takes127 ? std::vector<uid_t>{::geteuid()} : std::vector<uid_t>{};

  EXPECT_EQ(ListenerOwner::UidsFromSockDiag(c.family, address), expected) << "socket diagnostics";
  if (c.procNetTellsIt) {
    EXPECT_EQ(ListenerOwner::UidsFromProcNet(c.family, address), expected) << "/proc/net";
  }
  EXPECT_EQ(ListenerOwner::Uids(address), expected);
  // A listener that does not take the connection counts as no listener at all, so the answer is
  // kUnknown and not kThisUser.
  EXPECT_EQ(ListenerOwner::ListenerOf(address),
            c.takes127 ? ListenerOwner::Owner::kThisUser : ListenerOwner::Owner::kUnknown);
  EXPECT_FALSE(ListenerOwner::HeldByAnotherUser(address));
}

// The names become test name suffixes, for which GoogleTest accepts only letters, digits and
// underscores. The IPv6-only wildcard is the one case where the /proc table would wrongly count
// the listener.
INSTANTIATE_TEST_SUITE_P(
    Listeners, ListenerOwnerCaseTest,
    ::testing::Values(ListenerCase{"Loopback", AF_INET, "127.0.0.1", false, true, true},
                      ListenerCase{"Wildcard", AF_INET, "0.0.0.0", false, true, true},
                      ListenerCase{"OtherLoopbackAddress", AF_INET, "127.0.0.2", false, false, true},
                      ListenerCase{"IPv6WildcardDualStack", AF_INET6, "::", false, true, true},
                      ListenerCase{"IPv6Mapped", AF_INET6, "::ffff:127.0.0.1", false, true, true},
                      ListenerCase{"IPv6WildcardOnlyIPv6", AF_INET6, "::", true, false, false},
                      ListenerCase{"IPv6Loopback", AF_INET6, "::1", false, false, true}),
    [](const ::testing::TestParamInfo<ListenerCase>& info) { return std::string(info.param.name); });

// An empty list differs from nullopt here: the table was read and showed nobody on the port.
TEST(ListenerOwnerTest, NoListenerIsNoOwnerAndNotOurs) {
  unsigned short port = 0;
  {
    // The inner scope closes the listener, which leaves a port number that was free a moment ago.
    OwnListener gone(AF_INET, "127.0.0.1");
    ASSERT_GE(gone.fd, 0);
    port = gone.port;
  }
  EXPECT_EQ(ListenerOwner::Uids(Loopback(port)), std::vector<uid_t>{});
  EXPECT_EQ(ListenerOwner::ListenerOf(Loopback(port)), ListenerOwner::Owner::kUnknown);
  EXPECT_FALSE(ListenerOwner::HeldByAnotherUser(Loopback(port)));
}

// Needs a process under another user id, so it is skipped where OtherUserProcess says it is
// unavailable.
TEST(ListenerOwnerTest, ListenerOfAnotherUser) {
  const std::string unavailable = OtherUserProcess::Unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  // Finds a free port and lets go of it before the child starts, since the child could not bind it
  // otherwise.
  OwnListener portPicker(AF_INET, "127.0.0.1");
  ASSERT_GE(portPicker.fd, 0);
  const unsigned short port = portPicker.port;
  portPicker.Close();

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  OtherUserProcess other;
  // The child listens on the port, says so, and holds the listener until it is ended.
  other.Start([&] {
    ::close(ready[0]);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
      return 1;
    // Written only after listen has succeeded, so the parent does not look at the table too early.
    if (::write(ready[1], "L", 1) != 1) return 2;
    ::close(ready[1]);
    ::pause();
    return 0;
  });
  ::close(ready[1]);
  char said = 0;
  // The parent has closed its own write end, so if the child ends without writing, read returns 0
  // and the test fails here and does not wait forever.
  ASSERT_EQ(::read(ready[0], &said, 1), 1) << "the other user could not listen";
  ::close(ready[0]);

  const sockaddr_in address = Loopback(port);
  const std::vector<uid_t> expected{OtherUserProcess::kUid};
  EXPECT_EQ(ListenerOwner::UidsFromSockDiag(AF_INET, address), expected);
  EXPECT_EQ(ListenerOwner::UidsFromProcNet(AF_INET, address), expected);
  EXPECT_EQ(ListenerOwner::ListenerOf(address), ListenerOwner::Owner::kAnotherUser);
  EXPECT_TRUE(ListenerOwner::HeldByAnotherUser(address));
}

}  // namespace
