/*
 * Runs a real CLocalSocket against a listener on the loopback interface and checks what crosses in
 * both directions. The test plays the engine's end by sending raw bytes, while RecordingParent
 * collects the connects, closes and packets the socket reports, along with the thread that
 * delivered each packet. Those reports arrive on other threads, so tests wait for a count before
 * they compare. The cases cover framing, the sharing of reads between callers and the receive
 * thread, reconnecting, the send queue and stopping.
 */
#include "CLocalSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testsupport/FakeEngine.h"
#include "testsupport/LoopbackListener.h"

namespace ventrix_api {
namespace {

using kc::testing::LoopbackConnection;
using kc::testing::LoopbackListener;
using kc::testing::WaitUntil;
using testing::MakePacket;

// Header included, so a body of 66600 bytes just fits and one of 66601 does not.
constexpr unsigned int kBufferSize = 66616;
// Keeps the tests that reconnect or run out of connect attempts short.
constexpr std::chrono::milliseconds kShortPause{10};

// Records what the socket reports; stops the socket when it gives up, as the request engine does.
class RecordingParent : public CLocalSocketParent {
 public:
  explicit RecordingParent(CLocalSocket& socket) : m_socket(socket) { socket.SetParent(this); }
  // The socket's threads report to this object until they have ended.
  ~RecordingParent() { m_socket.Stop(); }

  int OnConnect(int err) override {
    // Stops before taking the lock, because stopping reports closes through OnClose, which takes
    // the same mutex. It also means that a test which sees the error on record knows that this
    // Stop has returned.
    if (err != 0) m_socket.Stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connects.push_back(err);
    return 0;
  }
  int OnClose(int err) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closes.push_back(err);
    return 0;
  }
  int OnReceive(unsigned char* packet, unsigned int length) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copies the bytes, so the record does not depend on the socket's buffer after this call.
    m_packets.emplace_back(reinterpret_cast<char*>(packet), length);
    // Added under the same lock as the packet, so entry i here belongs to packet i.
    m_threads.push_back(std::this_thread::get_id());
    return 1;
  }

  std::vector<int> connects() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connects;
  }
  std::vector<int> closes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closes;
  }
  std::vector<std::string> packets() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packets;
  }
  // The thread each packet was handed over on.
  std::vector<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
  }
  // The count is the total since the parent was made, not the number of further packets.
  bool WaitForPackets(std::size_t count) {
    return WaitUntil([&] { return packets().size() >= count; });
  }

 private:
  CLocalSocket& m_socket;
  std::mutex m_mutex;
  std::vector<int> m_connects;
  std::vector<int> m_closes;
  std::vector<std::string> m_packets;
  std::vector<std::thread::id> m_threads;
};

std::string Body(std::size_t size, char fill) { return std::string(size, fill); }

class LocalSocketTest : public ::testing::Test {
 protected:
  // The parent is set here, before a test can call Connect, as SetParent requires.
  LocalSocketTest() : socket(kBufferSize, kShortPause), parent(socket) {}

  LoopbackConnection ConnectAndAccept() {
    EXPECT_TRUE(socket.Connect("127.0.0.1", listener.port()));
    LoopbackConnection server = listener.Accept();
    // The listener can accept before the socket has noted its own connect, so a test that sends at
    // once needs this second wait.
    EXPECT_TRUE(WaitUntil([&] { return socket.IsConnected(); }));
    return server;
  }

  // The socket has connected again, and the first packet on the new connection is delivered.
  void ExpectReconnectedAndDelivering() {
    LoopbackConnection again = listener.Accept();
    ASSERT_TRUE(again.IsOpen());
    const std::string packet = MakePacket(0x1004, 2, Body(4, 'x'));
    ASSERT_TRUE(again.Send(packet));
    ASSERT_TRUE(parent.WaitForPackets(1));
    // Compares the whole record, so this helper only suits tests in which no packet has been
    // delivered before.
    EXPECT_EQ(parent.packets(), std::vector<std::string>{packet});
  }

  LoopbackListener listener;
  CLocalSocket socket;
  // Declared after the socket so that it is destroyed first: its destructor stops the socket,
  // which must still exist then.
  RecordingParent parent;
};

TEST_F(LocalSocketTest, FramesPacketsHoweverTheBytesArrive) {
  const std::string small = MakePacket(0x1004, 7, Body(4, 'a'));
  const std::string second = MakePacket(0x1005, 8, Body(4, 'b'));
  // 16 + 66600 = 66616 bytes, exactly the limit.
  const std::string largest = MakePacket(0x1009, 9, Body(kBufferSize - 16, 'c'));
  struct Case {
    const char* name;
    std::vector<std::string> sends;  // written one after another, with a short pause between
    std::vector<std::string> expected;
  };
  // The small packets are 20 bytes long. The first case cuts one into 10, 8 and 2 bytes, so one
  // cut falls inside the header and the other inside the body; the third case leaves 5 bytes of
  // the second header waiting for the rest.
  const std::vector<Case> cases = {
      {"split over three reads", {small.substr(0, 10), small.substr(10, 8), small.substr(18)}, {small}},
      {"two packets in one write", {small + second}, {small, second}},
      {"one and a half, then the rest", {small + second.substr(0, 5), second.substr(5)}, {small, second}},
      {"the largest packet taken", {largest}, {largest}},
  };
  LoopbackConnection server = ConnectAndAccept();
  std::size_t delivered = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& bytes : c.sends) {
      ASSERT_TRUE(server.Send(bytes));
      // Without a pause TCP may join the writes, and the split cases would then arrive in one
      // piece.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The record is not cleared between cases, so the count runs on and each case compares only
    // the tail of the record.
    delivered += c.expected.size();
    ASSERT_TRUE(parent.WaitForPackets(delivered));
    const std::vector<std::string> packets = parent.packets();
    ASSERT_EQ(packets.size(), delivered);
    EXPECT_EQ(std::vector<std::string>(packets.end() - c.expected.size(), packets.end()), c.expected);
  }
}

// A caller that waits for packets reads them itself, on its own thread, in order with whatever
// the receive thread hands over; the engine's stop notice, and what follows it, are left to the
// receive thread, which also takes over again once no caller reads.
TEST_F(LocalSocketTest, ACallerReadsItsPacketsItselfAndLeavesTheStopNoticeToTheReceiveThread) {
  LoopbackConnection server = ConnectAndAccept();
  // Returns once the caller is reading, so that what the server sends next is the caller's to read.
  const auto readUntil = [&](std::size_t count) {
    // Shared with the reading thread, because readUntil can return and drop its own pointer while
    // set_value is still finishing there.
    auto started = std::make_shared<std::promise<void>>();
    // The count is copied since it is a parameter of readUntil, and the thread goes on after that
    // call has returned.
    auto reading = std::async(std::launch::async, [&, count, started] {
      bool first = true;
      const bool satisfied = socket.ReceiveWhile(
          [&] {
            // The condition is evaluated repeatedly, but a promise can be set only once; a second
            // set_value would throw.
            if (std::exchange(first, false)) started->set_value();
            // True means keep reading, so the count is again the total on record.
            return parent.packets().size() < count;
          },
          std::chrono::steady_clock::now() + std::chrono::seconds(30));
      return std::make_pair(satisfied, std::this_thread::get_id());
    });
    started->get_future().wait();
    return reading;
  };
  const std::string first = MakePacket(0x1004, 1, Body(70, 'a'));
  const std::string second = MakePacket(0x1009, 2, Body(kBufferSize - 16, 'b'));
  auto reading = readUntil(2);
  // 20 of the 86 bytes: the header and 4 body bytes. The caller has to hold this part until the
  // rest comes, together with a packet of the largest size.
  ASSERT_TRUE(server.Send(first.substr(0, 20)));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(server.Send(first.substr(20) + second));
  const auto [satisfied, caller] = reading.get();
  EXPECT_TRUE(satisfied);
  EXPECT_EQ(parent.packets(), (std::vector<std::string>{first, second}));
  EXPECT_EQ(parent.threads(), (std::vector<std::thread::id>{caller, caller}));

  const std::string third = MakePacket(0x1004, 3, Body(4, 'c'));
  const std::string fourth = MakePacket(0x1004, 4, Body(4, 'd'));
  // Two packets are on record, so the caller wants three more, but the notice makes it return
  // after one.
  reading = readUntil(5);
  // A single write puts the notice between two ordinary packets. The fourth could be delivered on
  // a caller's thread by its code, but handing it over there would risk overtaking the notice.
  ASSERT_TRUE(server.Send(third + testing::StopNotice() + fourth));
  const auto [leftOver, secondCaller] = reading.get();
  EXPECT_FALSE(leftOver);
  ASSERT_TRUE(parent.WaitForPackets(5));
  EXPECT_EQ(parent.packets(),
            (std::vector<std::string>{first, second, third, testing::StopNotice(), fourth}));
  const std::vector<std::thread::id> threads = parent.threads();
  EXPECT_EQ(threads[2], secondCaller);
  EXPECT_NE(threads[3], secondCaller);
  // The same thread for both shows that the notice and what follows it were handed over together.
  EXPECT_EQ(threads[4], threads[3]);

  // With no caller reading, the receive thread takes the connection back.
  const std::string fifth = MakePacket(0x1004, 5, Body(4, 'e'));
  ASSERT_TRUE(server.Send(fifth));
  ASSERT_TRUE(parent.WaitForPackets(6));
  EXPECT_EQ(parent.packets().back(), fifth);
  EXPECT_EQ(parent.threads().back(), threads[3]);
}

// A caller leaves a connection it finds lost to the receive thread, which connects again; a
// caller whose wait ends without its packet gets false.
TEST_F(LocalSocketTest, ACallerLeavesALostConnectionToTheReceiveThreadAndGivesUpAtItsDeadline) {
  LoopbackConnection server = ConnectAndAccept();
  // The condition stays true, so only the deadline can end this wait on a quiet connection.
  EXPECT_FALSE(socket.ReceiveWhile([] { return true; },
                                   std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
  auto reading = std::async(std::launch::async, [&] {
    return socket.ReceiveWhile([] { return true; },
                               std::chrono::steady_clock::now() + std::chrono::seconds(30));
  });
  // Gives the caller time to be reading when the close comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  server.Close();
  EXPECT_FALSE(reading.get());

  ExpectReconnectedAndDelivering();
}

TEST_F(LocalSocketTest, OversizeAttrlenClosesTheConnectionAndTheSocketReconnects) {
  LoopbackConnection server = ConnectAndAccept();
  // Announces 66601 body bytes, for a packet of 66617, one over the limit. No body is sent:
  // GetProtocolSize returns 0 from the header alone, and that has to end the connection.
  ASSERT_TRUE(server.Send(MakePacket(0x1009, 1, "", kBufferSize - 16 + 1)));
  EXPECT_TRUE(server.WaitForPeerClose());
  EXPECT_TRUE(parent.packets().empty());

  ExpectReconnectedAndDelivering();
}

TEST_F(LocalSocketTest, SendsQueuedPacketsWholeAndInOrder) {
  LoopbackConnection server = ConnectAndAccept();
  const std::string first = MakePacket(0xF00A, 1, Body(65756, 'w'));
  const std::string second = MakePacket(0xF011, 2, Body(201, 0));
  // This packet is 65772 bytes and the next 217; comparing the joined stream shows a gap, a mix or
  // a swap of the two.
  ASSERT_TRUE(socket.SendCommand(reinterpret_cast<const unsigned char*>(first.data()), first.size(), 5000));
  ASSERT_TRUE(socket.SendCommand(reinterpret_cast<const unsigned char*>(second.data()), second.size(), 5000));
  EXPECT_EQ(server.Receive(first.size() + second.size()), first + second);
}

// Packets are written on their callers' threads when nothing else is going out and queued
// otherwise: from several threads at once, large enough to fill the socket, each still arrives
// whole and each thread's in the order it sent them.
TEST_F(LocalSocketTest, PacketsFromSeveralThreadsArriveWholeAndInEachThreadsOrder) {
  LoopbackConnection server = ConnectAndAccept();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 12;
  const std::size_t bodySize = 65756;
  std::vector<std::thread> senders;
  for (int thread = 0; thread < kThreads; ++thread)
    senders.emplace_back([&, thread] {
      for (int number = 0; number < kPerThread; ++number) {
        // The callbackid carries both sender and position: thread 2's packet number 4 gets 204,
        // and below 204 / 100 gives 2 and 204 % 100 gives 4. This holds while kPerThread is at
        // most 100.
        const std::string packet = MakePacket(0xF00A, static_cast<uint32_t>(thread * 100 + number),
                                              Body(bodySize, static_cast<char>('a' + thread)));
        EXPECT_TRUE(
            socket.SendCommand(reinterpret_cast<const unsigned char*>(packet.data()), packet.size(), 20000));
      }
    });
  const std::size_t packetSize = CLocalSocket::kHeaderSize + bodySize;
  // Reads before joining, so the connection is drained while the senders still run; the 48 packets
  // come to about 3 MB.
  const std::string received = server.Receive(packetSize * kThreads * kPerThread);
  for (std::thread& sender : senders) sender.join();

  // Must stop the test on a short stream, because the loop below reads a whole header at each
  // step.
  ASSERT_EQ(received.size(), packetSize * kThreads * kPerThread);
  int next[kThreads] = {};
  // All packets have the same size, so each step lands on a header as long as no two packets were
  // mixed.
  for (std::size_t at = 0; at < received.size(); at += packetSize) {
    API_PKT head;
    std::memcpy(&head, received.data() + at, sizeof head);
    const int thread = static_cast<int>(head.callbackid / 100);
    ASSERT_LT(thread, kThreads);
    // Each thread has its own expected number, so packets of different threads may alternate
    // freely.
    EXPECT_EQ(static_cast<int>(head.callbackid % 100), next[thread]++);
    EXPECT_EQ(received.compare(at + CLocalSocket::kHeaderSize, bodySize,
                               Body(bodySize, static_cast<char>('a' + thread))),
              0)
        << "packet at " << at;
  }
}

TEST_F(LocalSocketTest, PacketQueuedBeforeTheConnectGoesOutWithTheNextUnlessItExpired) {
  struct Case {
    const char* name;
    unsigned int earlyTimeoutMs;
    bool earlySent;
  };
  // A timeout of 0 has run out by the time a connection exists, so that packet must be dropped.
  for (const Case& c : {Case{"within its deadline", 20000, true}, Case{"past its deadline", 0, false}}) {
    SCOPED_TRACE(c.name);
    LoopbackListener refusing(false);
    // It has no parent, so its reports go nowhere and no failed connect stops it from outside.
    CLocalSocket late(kBufferSize, kShortPause);
    const std::string early = MakePacket(0xF011, 1, Body(201, 'e'));
    const std::string next = MakePacket(0xF011, 2, Body(201, 'n'));
    ASSERT_TRUE(late.Connect("127.0.0.1", refusing.port()));
    // True here means the packet was taken into the queue, not that it was sent: there is no
    // connection yet, and even the timeout of 0 is accepted.
    ASSERT_TRUE(late.SendCommand(reinterpret_cast<const unsigned char*>(early.data()), early.size(),
                                 c.earlyTimeoutMs));
    refusing.Listen();
    LoopbackConnection server = refusing.Accept();
    ASSERT_TRUE(WaitUntil([&] { return late.IsConnected(); }));
    ASSERT_TRUE(late.SendCommand(reinterpret_cast<const unsigned char*>(next.data()), next.size(), 20000));
    // 434 bytes when both packets go out, 217 when the early one expired; in that case the stream
    // has to start with the later packet.
    const std::string expected = c.earlySent ? early + next : next;
    EXPECT_EQ(server.Receive(expected.size()), expected);
  }
}

TEST_F(LocalSocketTest, StopClosesTheConnectionAndReportsTheClose) {
  LoopbackConnection server = ConnectAndAccept();
  socket.Stop();
  EXPECT_TRUE(server.WaitForPeerClose());
  EXPECT_FALSE(socket.IsConnected());
  // Read without waiting: the close has to be reported by the time Stop returns.
  const std::vector<int> closes = parent.closes();
  EXPECT_FALSE(closes.empty());
  for (int err : closes) EXPECT_EQ(err, 0);
}

TEST(LocalSocketGiveUpTest, WithNothingListeningReportsAFailedConnectOnceAndEnds) {
  LoopbackListener refusing(false);
  CLocalSocket socket(kBufferSize, kShortPause);
  RecordingParent parent(socket);
  ASSERT_TRUE(socket.Connect("127.0.0.1", refusing.port()));
  // The parent records the error only after its own Stop, so no attempt is under way when the port
  // starts to listen.
  ASSERT_TRUE(WaitUntil([&] { return !parent.connects().empty(); }));
  // The parent stopped the socket from the receive thread; a later listener sees no attempt.
  refusing.Listen();
  // 300 ms is thirty times the pause between attempts, so a socket that was still trying would
  // show up here.
  EXPECT_FALSE(refusing.Accept(std::chrono::milliseconds(300)).IsOpen());
  EXPECT_EQ(parent.connects(), std::vector<int>{-1});
  // A repeated stop must work: the parent has already stopped the socket, and both destructors do
  // so again.
  socket.Stop();
}

}  // namespace
}  // namespace ventrix_api
