/*
 * Exercises the blocking TCP client socket against a listener on the same machine, with the test
 * holding both ends of the connection. A typical case connects, accepts the peer, moves a few
 * bytes, then ends the connection from one side and checks what the other side sees.
 * GetDescriptor() returning -1 serves as the proof that a failure or a close really let go of the
 * socket. Several waits have no time limit, so a broken wake-up shows as a test that hangs, not as
 * a failed comparison.
 */
#include "CTcpClientSocket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "testsupport/LoopbackListener.h"

namespace {

using kc::testing::LoopbackConnection;
using kc::testing::LoopbackListener;

// Each case gets a socket of its own, so the -1 descriptor comes from that failed Connect and not
// from an earlier one.
TEST(CTcpClientSocketTest, ConnectFailureLeavesNoSocket) {
  LoopbackListener listening;
  LoopbackListener down(false);
  const struct {
    const char* host;
    unsigned short port;
  } cases[] = {
      {"localhost", listening.port()},  // names are not looked up
      {"127.0.0.1", down.port()},       // refused
      {nullptr, listening.port()},
  };
  for (const auto& c : cases) {
    CTcpClientSocket socket;
    EXPECT_FALSE(socket.Connect(c.host, c.port)) << (c.host ? c.host : "null");
    EXPECT_EQ(socket.GetDescriptor(), -1);
    EXPECT_FALSE(socket.IsValid());
  }
}

TEST(CTcpClientSocketTest, ExchangesDataThenSeesThePeerClose) {
  LoopbackListener listener;
  CTcpClientSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", listener.port()));
  // The flag is read from the live descriptor, so this has to run while the socket is connected.
  EXPECT_TRUE(::fcntl(socket.GetDescriptor(), F_GETFD) & FD_CLOEXEC);  // not inherited by children
  EXPECT_TRUE(socket.SetSendTimeout(4, 0));
  EXPECT_TRUE(socket.SetSendBufsize(65536));
  EXPECT_TRUE(socket.SetRecvBufsize(65536));
  LoopbackConnection peer = listener.Accept();
  ASSERT_TRUE(peer.IsOpen());

  EXPECT_EQ(socket.Send("hello", 5), 5);
  EXPECT_EQ(peer.Receive(5), "hello");
  ASSERT_TRUE(peer.Send("world"));
  char buffer[16] = {};
  ASSERT_EQ(socket.WaitRecv(buffer, sizeof(buffer), CTcpClientSocket::kNoTimeout), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");

  peer.Close();
  // The end of the stream gives 0 and also closes the socket, which the calls below rely on: Send
  // and Recv now give -1 for "no socket", while WaitRecv keeps giving 0.
  EXPECT_EQ(socket.WaitRecv(buffer, sizeof(buffer), 1), 0);
  EXPECT_EQ(socket.GetDescriptor(), -1);
  EXPECT_EQ(socket.Send("again", 5), -1);
  EXPECT_EQ(socket.Recv(buffer, sizeof(buffer)), -1);
  EXPECT_EQ(socket.WaitRecv(buffer, sizeof(buffer), 1), 0);
  EXPECT_FALSE(socket.SetSendTimeout(1, 0));
  socket.Close();
  socket.Close();
}

// Waiting for data without reading it, and reading without waiting, as a caller that reads its
// own reply does.
TEST(CTcpClientSocketTest, WaitsForDataOrAWakeAndReadsWithoutWaiting) {
  using Readiness = CTcpClientSocket::Readiness;
  LoopbackListener listener;
  CTcpClientSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", listener.port()));
  LoopbackConnection peer = listener.Accept();
  ASSERT_TRUE(peer.IsOpen());
  char buffer[16] = {};
  // The peer has sent nothing yet, so the 10 ms must run out.
  EXPECT_EQ(socket.WaitReadable(10), Readiness::kTimedOut);
  EXPECT_EQ(socket.TryRecv(buffer, sizeof(buffer)), CTcpClientSocket::kNothingYet);
  EXPECT_GE(socket.GetDescriptor(), 0) << "nothing to read is no failure";

  int wake[2];
  ASSERT_EQ(::pipe(wake), 0);
  ASSERT_EQ(::write(wake[1], "w", 1), 1);
  // The byte is already in the pipe and the socket has no data, so only the wake descriptor can
  // end this unlimited wait.
  EXPECT_EQ(socket.WaitReadable(-1, wake[0]), Readiness::kWoken);
  ::close(wake[0]);
  ::close(wake[1]);

  ASSERT_TRUE(peer.Send("data"));
  EXPECT_EQ(socket.WaitReadable(-1), Readiness::kReadable);
  ASSERT_EQ(socket.TryRecv(buffer, sizeof(buffer)), 4);
  EXPECT_EQ(std::string(buffer, 4), "data");

  peer.Close();
  EXPECT_EQ(socket.WaitReadable(-1), Readiness::kReadable);  // the end of the stream is there to read
  // TryRecv closes the socket on reading the end of the stream. The unlimited WaitReadable below
  // must therefore return kClosed at once.
  EXPECT_EQ(socket.TryRecv(buffer, sizeof(buffer)), 0);
  EXPECT_EQ(socket.GetDescriptor(), -1);
  EXPECT_EQ(socket.WaitReadable(-1), Readiness::kClosed);
  EXPECT_EQ(socket.TryRecv(buffer, sizeof(buffer)), 0);
}

// The receive thread of a service socket blocks in WaitRecv while another thread stops it.
TEST(CTcpClientSocketTest, CloseFromAnotherThreadWakesABlockedReceiver) {
  // kNoTimeout can end only through the shutdown waking the receiver; with 1 second the receiver
  // also looks for itself whether the socket was closed.
  for (const unsigned int timeout : {CTcpClientSocket::kNoTimeout, 1u}) {
    LoopbackListener listener;
    CTcpClientSocket socket;
    ASSERT_TRUE(socket.Connect("127.0.0.1", listener.port()));
    LoopbackConnection peer = listener.Accept();
    ASSERT_TRUE(peer.IsOpen());

    std::promise<void> waiting;
    // Declared after the socket, peer and promise, so it is destroyed first. The destructor of a
    // future from std::async waits for its thread, which keeps the captured objects alive for as
    // long as the thread uses them.
    auto received = std::async(std::launch::async, [&] {
      char buffer[16];
      waiting.set_value();
      return socket.WaitRecv(buffer, sizeof(buffer), timeout);
    });
    // The promise only shows that the thread has started, not that it is inside WaitRecv; the
    // sleep gives it time to get there. Should Close() still come first, WaitRecv gives 0 as well.
    waiting.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it block
    socket.Close();
    EXPECT_EQ(received.get(), 0) << timeout;
    EXPECT_EQ(socket.GetDescriptor(), -1);
    // The connection is reset, so the peer sees it end.
    EXPECT_TRUE(peer.WaitForPeerClose());
  }
}

// A reconnect after a failure opens a fresh socket.
TEST(CTcpClientSocketTest, ConnectsAgainAfterAFailure) {
  LoopbackListener down(false);
  LoopbackListener listener;
  // One object is used for both attempts: the refused Connect closes its descriptor, and the
  // second Connect has to open a new one by itself.
  CTcpClientSocket socket;
  ASSERT_FALSE(socket.Connect("127.0.0.1", down.port()));
  ASSERT_TRUE(socket.Connect("127.0.0.1", listener.port()));
  LoopbackConnection peer = listener.Accept();
  EXPECT_EQ(socket.Send("x", 1), 1);
  EXPECT_EQ(peer.Receive(1), "x");
}

}  // namespace
