/*
 * Exercises the socket against loopback servers and checks which callbacks each connection
 * produces and how many. The recurring pattern is to wait until an expected event has arrived,
 * drain the I/O thread, and then compare exact counts, so that a surplus callback would show up as
 * well. Refused connects come from a listener that does not listen yet, and log lines are counted
 * where callbacks do not reveal an attempt.
 */
#include "CAsyncTcpSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/AsyncSocketTestSupport.h"

namespace {

using kc::testing::AsyncSocketTest;
using kc::testing::LoopbackConnection;
using kc::testing::LoopbackListener;
using kc::testing::RecordingSocket;
using kc::testing::SocketEvents;
using kc::testing::WaitUntil;

// Short enough for several attempts to fail quickly within one test.
constexpr int kShortRetryMs = 20;

// Connects a fresh socket to a listening loopback server; returns the server's end.
LoopbackConnection ConnectSocket(RecordingSocket& socket, LoopbackListener& listener) {
  socket.Connect("127.0.0.1", listener.port());
  LoopbackConnection server = listener.Accept();
  EXPECT_TRUE(server.IsOpen());
  // Expects exactly one connect event in total, so a socket that has connected before cannot be
  // passed in.
  EXPECT_TRUE(WaitUntil([&] { return socket.events().Connects().size() == 1; }));
  EXPECT_TRUE(socket.IsConnected());
  return server;
}

TEST_F(AsyncSocketTest, ConnectMakesRetriesPlusOneAttemptsAndReportsOnce) {
  for (const int retries : {0, 3}) {
    LoopbackListener down(false);
    // Log lines add up over both rounds of the loop, so each round compares against the counts
    // from before it.
    const int failuresBefore = CountLogLines("CAsyncTcpSocket::Handle_Connect Fail..");
    const int retriesBefore = CountLogLines("CAsyncTcpSocket::Handle_Connect Retry..");
    auto socket = std::make_shared<RecordingSocket>();
    socket->Connect("127.0.0.1", down.port(), kShortRetryMs, retries);

    ASSERT_TRUE(WaitUntil([&] { return !socket->events().Connects().empty(); })) << retries;
    DrainIoThread();
    const auto connects = socket->events().Connects();
    ASSERT_EQ(connects.size(), 1u) << retries;
    EXPECT_EQ(connects[0], boost::asio::error::connection_refused) << retries;
    EXPECT_FALSE(socket->IsConnected());
    // With retries at 3 this means four failure lines and three retry lines; with 0 it means one
    // and none.
    EXPECT_EQ(CountLogLines("CAsyncTcpSocket::Handle_Connect Fail..") - failuresBefore, retries + 1);
    EXPECT_EQ(CountLogLines("CAsyncTcpSocket::Handle_Connect Retry..") - retriesBefore, retries);
  }
}

TEST_F(AsyncSocketTest, ConnectSucceedsOnceTheServerListens) {
  LoopbackListener listener(false);
  auto socket = std::make_shared<RecordingSocket>();
  // 100000 retries at 20 ms last over half an hour, so they cannot run out before the server
  // starts to listen.
  socket->Connect("127.0.0.1", listener.port(), kShortRetryMs, 100000);
  // Listening only after a logged failure makes sure that the connection comes from a retry and
  // not from the first attempt.
  ASSERT_TRUE(WaitUntil([&] { return CountLogLines("CAsyncTcpSocket::Handle_Connect Fail..") > 0; }));
  listener.Listen();

  ASSERT_TRUE(WaitUntil([&] { return !socket->events().Connects().empty(); }));
  DrainIoThread();
  EXPECT_EQ(socket->events().Connects(), std::vector<boost::system::error_code>{boost::system::error_code()});
  EXPECT_TRUE(socket->IsConnected());
  EXPECT_EQ(socket->GetEndpointAddress(), "127.0.0.1");
  EXPECT_EQ(socket->GetEndpointAddresstoUlog(), 0x7F000001u);
  EXPECT_EQ(socket->GetEndpointPort(), listener.port());

  // Stop closes the socket before it returns, so the values for a closed socket can be checked
  // without waiting.
  socket->Stop();
  EXPECT_EQ(socket->GetEndpointAddress(), "");
  EXPECT_EQ(socket->GetEndpointAddresstoUlog(), 0u);
  EXPECT_EQ(socket->GetEndpointPort(), 65535);
}

TEST_F(AsyncSocketTest, AnAddressThatIsNotNumericIsOnlyLogged) {
  LoopbackListener listener;
  auto socket = std::make_shared<RecordingSocket>();
  // The text fails to parse as an address before any attempt is made, so the three retries are not
  // used either.
  socket->Connect("localhost", listener.port(), kShortRetryMs, 3);
  DrainIoThread();
  EXPECT_TRUE(socket->events().Connects().empty());
  EXPECT_FALSE(socket->IsConnected());
  EXPECT_EQ(CountLogLines("CAsyncTcpSocket::Connect"), 1);
}

TEST_F(AsyncSocketTest, ReadsExactlyTheBytesAskedFor) {
  LoopbackListener listener;
  auto socket = std::make_shared<RecordingSocket>();
  LoopbackConnection server = ConnectSocket(*socket, listener);

  char header[4] = {};
  char body[6] = {};
  ASSERT_TRUE(socket->ReceiveHeader(header, sizeof(header)));
  ASSERT_TRUE(server.Send("AB"));
  // The pause makes it likely that the header read first sees only two of its four bytes and has
  // to go on waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Ten bytes are sent in all. The header read takes ABCD, and the other six stay queued until
  // ReceiveBody asks for them.
  ASSERT_TRUE(server.Send("CDEFGHIJ"));
  ASSERT_TRUE(WaitUntil([&] { return socket->events().Headers() == 1; }));
  EXPECT_EQ(std::string(header, 4), "ABCD");
  EXPECT_EQ(socket->events().Bodies(), 0);

  ASSERT_TRUE(socket->ReceiveBody(body, sizeof(body)));
  ASSERT_TRUE(WaitUntil([&] { return socket->events().Bodies() == 1; }));
  EXPECT_EQ(std::string(body, 6), "EFGHIJ");
  EXPECT_EQ(socket->events().Headers(), 1);
}

TEST_F(AsyncSocketTest, SendsTheWholeBuffer) {
  LoopbackListener listener;
  auto socket = std::make_shared<RecordingSocket>();
  LoopbackConnection server = ConnectSocket(*socket, listener);

  // 4 << 20 is 4194304 bytes, large enough that the write is likely to need several passes.
  std::string message(4 << 20, '\0');
  // The pattern repeats only after 256 bytes, because 7 and 256 share no factor, so most lost or
  // shifted pieces would show. Index 37, for example, holds 259 - 256 = 3.
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(socket->SendMessage(message.data(), static_cast<unsigned int>(message.size())));
  // The server reads before the test waits for OnSend, since the write may not finish until the
  // receiving side makes room.
  EXPECT_EQ(server.Receive(message.size()), message);
  ASSERT_TRUE(WaitUntil([&] { return !socket->events().Sends().empty(); }));
  EXPECT_EQ(socket->events().Sends(), std::vector<boost::system::error_code>{boost::system::error_code()});
}

TEST_F(AsyncSocketTest, OperationsNeedAConnection) {
  auto socket = std::make_shared<RecordingSocket>();
  char buffer[4];
  EXPECT_FALSE(socket->ReceiveHeader(buffer, sizeof(buffer)));
  EXPECT_FALSE(socket->ReceiveBody(buffer, sizeof(buffer)));
  EXPECT_FALSE(socket->SendMessage(buffer, sizeof(buffer)));
  // Closing a socket that was never connected does nothing, so neither OnClose nor OnConnect
  // follows.
  socket->Close(true);
  DrainIoThread();
  EXPECT_EQ(socket->events().Closes(), 0);
  EXPECT_TRUE(socket->events().Connects().empty());
}

// However a connection ends - the peer closes during a read, or Close is called twice, from
// two threads at once, with or without shutting down - it is reported by one OnClose, and the
// aborted read is not reported as data.
TEST_F(AsyncSocketTest, EveryConnectionEndsWithExactlyOneClose) {
  enum class End { PeerCloses, PeerAndOwnerClose, CloseTwice, CloseFromTwoThreads };
  for (const End end : {End::PeerCloses, End::PeerAndOwnerClose, End::CloseTwice, End::CloseFromTwoThreads}) {
    LoopbackListener listener;
    auto socket = std::make_shared<RecordingSocket>();
    LoopbackConnection server = ConnectSocket(*socket, listener);
    char body[10];
    // Ten bytes are asked for and three are sent, so the read is still pending when the connection
    // ends.
    ASSERT_TRUE(socket->ReceiveBody(body, sizeof(body)));
    ASSERT_TRUE(server.Send("abc"));

    switch (end) {
      case End::PeerCloses:
        server.Close();
        break;
      case End::PeerAndOwnerClose:
        server.Close();
        // Either the read's end of file or this call may get to close the connection first. The
        // loser finds it already closed and reports nothing.
        socket->Close(true);
        break;
      case End::CloseTwice:
        socket->Close(true);
        socket->Close(false);
        break;
      case End::CloseFromTwoThreads: {
        std::thread other([&] { socket->Close(true); });
        socket->Close(false);
        other.join();
        break;
      }
    }
    const int name = static_cast<int>(end);
    ASSERT_TRUE(WaitUntil([&] { return socket->events().Closes() > 0; })) << name;
    // One more Close after the end must not add a second OnClose; draining before the count gives
    // a surplus one time to arrive.
    socket->Close(true);
    DrainIoThread();
    EXPECT_EQ(socket->events().Closes(), 1) << name;
    EXPECT_EQ(socket->events().Bodies(), 0) << name;
    EXPECT_FALSE(socket->IsConnected()) << name;
  }
}

// A close that races the connect either cancels it (OnConnect reports the abort, no OnClose) or
// comes after it (OnConnect reports success, then one OnClose); never both nor neither.
TEST_F(AsyncSocketTest, CloseRacingConnectGivesOneOutcome) {
  LoopbackListener listener;
  std::atomic<bool> done{false};
  // The accept call has a short time limit so that the thread sees done soon after the last round.
  std::thread server([&] {
    while (!done) listener.Accept(std::chrono::milliseconds(20));
  });
  for (int round = 0; round < 30; ++round) {
    auto socket = std::make_shared<RecordingSocket>();
    socket->Connect("127.0.0.1", listener.port(), kShortRetryMs, 2);
    // Even rounds close at once. Odd rounds wait from 200 microseconds in round 1 up to 5800 in
    // round 29, which spreads the close over different stages of the connect.
    if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
    socket->Close(false);
    ASSERT_TRUE(WaitUntil([&] { return !socket->events().Connects().empty(); })) << round;
    DrainIoThread();
    const auto connects = socket->events().Connects();
    ASSERT_EQ(connects.size(), 1u) << round;
    // An error must be the abort, not a refused connection, because the server is listening all
    // along.
    if (connects[0]) {
      EXPECT_EQ(connects[0], boost::asio::error::operation_aborted) << round;
      EXPECT_EQ(socket->events().Closes(), 0) << round;
    } else {
      EXPECT_EQ(socket->events().Closes(), 1) << round;
    }
    EXPECT_FALSE(socket->IsConnected()) << round;
  }
  done = true;
  server.join();
}

// Stop, or a new Connect, ends a connection without callbacks, also for the read it had
// pending; a connect in progress is abandoned without a callback too.
TEST_F(AsyncSocketTest, StopAndReconnectEndConnectionsSilently) {
  LoopbackListener listener;
  LoopbackListener other;
  auto socket = std::make_shared<RecordingSocket>();
  LoopbackConnection first = ConnectSocket(*socket, listener);
  char header[4];
  ASSERT_TRUE(socket->ReceiveHeader(header, sizeof(header)));

  // Replaces a live connection that has a read pending. The server's first end sees the close, but
  // the socket gets no OnClose.
  socket->Connect("127.0.0.1", other.port());
  LoopbackConnection second = other.Accept();
  ASSERT_TRUE(WaitUntil([&] { return socket->events().Connects().size() == 2; }));
  EXPECT_TRUE(first.WaitForPeerClose());
  ASSERT_TRUE(socket->ReceiveHeader(header, sizeof(header)));
  socket->Stop();
  EXPECT_FALSE(socket->IsConnected());

  LoopbackListener down(false);
  // The one-minute interval keeps the socket in its retry wait after the first failure, so Stop
  // has to abandon a timer and not a running attempt.
  socket->Connect("127.0.0.1", down.port(), 60000, 5);
  ASSERT_TRUE(WaitUntil([&] { return CountLogLines("CAsyncTcpSocket::Handle_Connect Fail..") > 0; }));
  socket->Stop();
  DrainIoThread();
  // The two successful connects are the only ones reported; the third was abandoned.
  EXPECT_EQ(socket->events().Connects().size(), 2u);
  EXPECT_EQ(socket->events().Closes(), 0);
  EXPECT_EQ(socket->events().Headers(), 0);
}

// The owner may let go of a socket while a read is pending: the read keeps it alive until its
// completion has been delivered.
TEST_F(AsyncSocketTest, APendingOperationKeepsTheSocketAlive) {
  LoopbackListener listener;
  // The events live outside the socket, so they can still be read after it has been destroyed.
  auto events = std::make_shared<SocketEvents>();
  auto socket = std::make_shared<RecordingSocket>(events);
  LoopbackConnection server = ConnectSocket(*socket, listener);
  char header[4];
  ASSERT_TRUE(socket->ReceiveHeader(header, sizeof(header)));
  std::weak_ptr<RecordingSocket> watcher = socket;
  // From here on the pending read's handler holds the only reference, which the weak pointer
  // observes without adding one.
  socket.reset();
  DrainIoThread();
  EXPECT_FALSE(watcher.expired());

  ASSERT_TRUE(server.Send("ping"));
  ASSERT_TRUE(WaitUntil([&] { return events->Headers() == 1; }));
  // The event is recorded while the handler still holds its reference, so the socket may expire
  // slightly later and has to be waited for.
  EXPECT_TRUE(WaitUntil([&] { return watcher.expired(); }));
}

TEST_F(AsyncSocketTest, ResetManagerEndsTheThreadAndAFreshManagerWorks) {
  // Makes sure there is a manager to stop, whether or not anything has used it yet.
  CIoManager::GetInstance();
  CIoManager::StopService();
  CIoManager::ResetManager();
  EXPECT_EQ(CountLogLines("CIoManager::WaitForThread2.."), 1);
  EXPECT_EQ(CountLogLines("CIoManager::~CIoManager.."), 1);

  LoopbackListener listener;
  // Constructing a socket asks for the manager again, so this connection runs on the new one. The
  // two Run lines expected below are one for each manager.
  auto socket = std::make_shared<RecordingSocket>();
  LoopbackConnection server = ConnectSocket(*socket, listener);
  EXPECT_EQ(CountLogLines("CIoManager::Run.."), 2);
}

}  // namespace
