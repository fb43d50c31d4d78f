// The owner of a connection's far end, by each source the kernel offers, for a peer of this user
// and for one of another user.
#include "PeerOwner.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "testsupport/LoopbackListener.h"
#include "testsupport/OtherUserProcess.h"

namespace {

using kc::testing::LoopbackConnection;
using kc::testing::LoopbackListener;
using kc::testing::OtherUserProcess;

struct Ends {
  sockaddr_in peer{};
  sockaddr_in local{};
};

// The two ends of an accepted connection as the accepting side sees them.
Ends EndsOf(const LoopbackConnection& accepted) {
  Ends ends;
  socklen_t size = sizeof ends.peer;
  ::getpeername(accepted.Fd(), reinterpret_cast<sockaddr*>(&ends.peer), &size);
  size = sizeof ends.local;
  ::getsockname(accepted.Fd(), reinterpret_cast<sockaddr*>(&ends.local), &size);
  return ends;
}

// Every source agrees on the owner of the accepted connection's far end.
void ExpectOwner(const LoopbackConnection& accepted, std::optional<uid_t> owner) {
  const Ends ends = EndsOf(accepted);
  EXPECT_EQ(PeerOwner::Uid(accepted.Fd()), owner);
  EXPECT_EQ(PeerOwner::UidFromSockDiag(ends.peer, ends.local), owner) << "socket diagnostics";
  EXPECT_EQ(PeerOwner::UidFromProcNet(ends.peer, ends.local), owner) << "/proc/net";
}

TEST(PeerOwnerTest, LoopbackPeerOfThisUser) {
  LoopbackListener listener;
  LoopbackConnection client = kc::testing::ConnectToLoopback(listener.port());
  ASSERT_TRUE(client.IsOpen());
  const LoopbackConnection accepted = listener.Accept();
  ASSERT_TRUE(accepted.IsOpen());
  ExpectOwner(accepted, ::geteuid());
}

TEST(PeerOwnerTest, IPv6PeerThroughAMappedAddress) {
  LoopbackListener listener;
  const int client = ::socket(AF_INET6, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);
  sockaddr_in6 mapped{};
  mapped.sin6_family = AF_INET6;
  mapped.sin6_port = htons(listener.port());
  ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr), 1);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&mapped), sizeof mapped), 0);
  const LoopbackConnection accepted = listener.Accept();
  ASSERT_TRUE(accepted.IsOpen());
  ExpectOwner(accepted, ::geteuid());
  ::close(client);
}

TEST(PeerOwnerTest, LocalSocketPeer) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(PeerOwner::Uid(pair[0]), ::geteuid());
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(PeerOwnerTest, NoSuchConnectionHasNoOwner) {
  LoopbackListener listener;
  LoopbackConnection client = kc::testing::ConnectToLoopback(listener.port());
  const LoopbackConnection accepted = listener.Accept();
  ASSERT_TRUE(accepted.IsOpen());
  Ends ends = EndsOf(accepted);
  ends.peer.sin_port = ends.local.sin_port;  // no socket has the listener's port at both ends
  EXPECT_EQ(PeerOwner::UidFromSockDiag(ends.peer, ends.local), std::nullopt);
  EXPECT_EQ(PeerOwner::UidFromProcNet(ends.peer, ends.local), std::nullopt);
  EXPECT_EQ(PeerOwner::Uid(-1), std::nullopt);
}

TEST(PeerOwnerTest, LoopbackPeerOfAnotherUser) {
  const std::string unavailable = OtherUserProcess::Unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  LoopbackListener listener;
  const unsigned short port = listener.port();
  OtherUserProcess other;
  // The child connects and holds its end until this side closes the connection.
  other.Start([port] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
    const timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte;
    return ::recv(fd, &byte, 1, 0) == 0 ? 0 : 2;
  });
  LoopbackConnection accepted = listener.Accept();
  ASSERT_TRUE(accepted.IsOpen());
  ExpectOwner(accepted, OtherUserProcess::kUid);
  accepted.Close();
  EXPECT_EQ(other.Wait(), 0);
}

}  // namespace
