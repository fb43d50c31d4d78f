/*
 * Runs a small framed client against a loopback listener and checks what it delivers, fails and
 * reports. FramedSocket turns each callback into a count or a stored copy under one mutex, while
 * the test plays the server through a LoopbackConnection. Callbacks arrive on the client's own
 * threads, so a test waits with WaitUntil for a count to be reached and then compares the whole
 * record. The tests share no socket, so counts start at zero in each.
 */
#include "base/CServiceSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/LoopbackListener.h"

namespace {

using kc::testing::LoopbackConnection;
using kc::testing::LoopbackListener;
using kc::testing::WaitUntil;

constexpr unsigned int kRecvBufSize = 64;
constexpr unsigned int kPacketSize = 8;
constexpr std::chrono::milliseconds kShortReconnect{20};

// Frames of the test protocol: 'K', a byte, a 16-bit little-endian body length, the body.
std::string Frame(const std::string& body) {
  std::string frame = {'K', 0, static_cast<char>(body.size() & 0xFF), static_cast<char>(body.size() >> 8)};
  return frame + body;
}

std::string Packet(int number) {
  char text[kPacketSize + 1];
  std::snprintf(text, sizeof(text), "pkt-%04d", number);
  return std::string(text, kPacketSize);
}

class FramedSocket : public CServiceSocket {
 public:
  explicit FramedSocket(std::chrono::milliseconds reconnect = kShortReconnect) : CServiceSocket(reconnect) {
    CreateSendMemPool(2048, 100);
    SetRecvBufSize(kRecvBufSize);
  }
  // Stops here because the threads call the overrides below and use m_mutex and the vectors, which
  // are gone once the object is destroyed.
  ~FramedSocket() override { Stop(); }

  unsigned int GetMinimumProtocolSize() override { return 4; }
  // Called with at least the 4 header bytes present. The sum counts the header too, so a body of
  // 23 bytes makes a frame of 27; a wrong first byte gives 0, which the base refuses.
  unsigned int GetProtocolSize(unsigned char* data) override {
    if (data[0] != 'K') return 0;
    return 4 + (data[2] | data[3] << 8);
  }
  void OnConnect() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_connects;
    }
    // Outside the block above, so that m_mutex is free while Stop runs, and after the count, so
    // that the connect that stops is counted too.
    if (m_stopOnConnect) Stop();
  }
  void OnClose() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_closes;
  }
  void OnReceive(unsigned char* data, unsigned int length) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.emplace_back(reinterpret_cast<char*>(data), length);
  }
  // Stores the packet before it waits, so a test sees it in TimedOut while the send thread is
  // still held here. The wait lets go of m_mutex, which TimedOut and HoldSendTimeout need. No
  // length is passed in, so the packet is taken to have kPacketSize bytes.
  void OnSendTimeout(unsigned char* data) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_timedOut.emplace_back(reinterpret_cast<char*>(data), kPacketSize);
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_holdSendTimeout; });
  }

  // True means queued, not sent. The default of one minute keeps packets from expiring in a slow
  // run; 0 gives a deadline that has passed by the time the send thread looks at it.
  bool Send(const std::string& packet, unsigned int timeoutMs = 60000) {
    return SendCommand(reinterpret_cast<const unsigned char*>(packet.data()),
                       static_cast<unsigned int>(packet.size()), timeoutMs);
  }
  void StopOnConnect() { m_stopOnConnect = true; }
  void HoldSendTimeout(bool hold) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdSendTimeout = hold;
    m_changed.notify_all();
  }
  int Connects() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connects;
  }
  // Connections found lost.
  int Closes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closes;
  }
  std::vector<std::string> Frames() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
  }
  std::vector<std::string> TimedOut() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timedOut;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_holdSendTimeout = false;
  std::atomic<bool> m_stopOnConnect{false};
  int m_connects = 0;
  int m_closes = 0;
  std::vector<std::string> m_frames;
  std::vector<std::string> m_timedOut;
};

// Starts the socket against a listening server and returns the server's end.
LoopbackConnection StartConnected(FramedSocket& socket, LoopbackListener& listener) {
  EXPECT_TRUE(socket.Start("127.0.0.1", listener.port()));
  LoopbackConnection server = listener.Accept();
  EXPECT_TRUE(server.IsOpen());
  // The server's end can be accepted before the client's thread has run OnConnect, so both signs
  // are awaited.
  EXPECT_TRUE(WaitUntil([&] { return socket.Connects() == 1 && socket.IsConnected(); }));
  return server;
}

// Gives the receive thread time to read one write before the next, so that the pieces arrive
// apart. If they merge after all, the expected frames stay the same.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

TEST(CServiceSocketTest, DeliversSplitAndMergedFramesInOrder) {
  LoopbackListener listener;
  FramedSocket socket;
  LoopbackConnection server = StartConnected(socket, listener);

  const std::string split = Frame("split over three writes");
  const std::string full = Frame(std::string(kRecvBufSize - 4, 'f'));  // fills the whole buffer
  ASSERT_TRUE(server.Send(Frame("one") + Frame("two")));
  Pause();
  // The 27 bytes of this frame go out as 2, 10 and 15: the first piece lacks the size field, the
  // second completes the header but not the body.
  ASSERT_TRUE(server.Send(split.substr(0, 2)));  // not even a whole header
  Pause();
  ASSERT_TRUE(server.Send(split.substr(2, 10)));
  Pause();
  ASSERT_TRUE(server.Send(split.substr(12)));
  Pause();
  // 4, 64 and 8 bytes in one write are more than the buffer holds, so the full frame can complete
  // only after the empty one has made room.
  ASSERT_TRUE(server.Send(Frame("") + full + Frame("last")));

  const std::vector<std::string> expected = {Frame("one"), Frame("two"), split,
                                             Frame(""),    full,         Frame("last")};
  EXPECT_TRUE(WaitUntil([&] { return socket.Frames().size() >= expected.size(); }));
  EXPECT_EQ(socket.Frames(), expected);
  EXPECT_EQ(socket.Connects(), 1);
}

// A frame the subclass calls invalid, or one larger than the receive buffer (which could never
// complete), closes the connection; the socket connects again and goes on receiving.
TEST(CServiceSocketTest, DropsTheConnectionOnAnUnusableFrameAndReconnects) {
  // The first header needs its length given, as the zero bytes would end a plain string. The
  // second announces 4 + 64 = 68 bytes, four more than the buffer; its body is not sent, so the
  // refusal has to come from the size alone.
  const struct {
    const char* name;
    std::string header;
  } cases[] = {
      {"invalid", std::string("X\0\0\0", 4)},
      {"larger than the buffer", Frame(std::string(kRecvBufSize, 'x')).substr(0, 4)},
  };
  for (const auto& c : cases) {
    LoopbackListener listener;
    FramedSocket socket;
    LoopbackConnection first = StartConnected(socket, listener);
    ASSERT_TRUE(first.Send(Frame("before") + c.header + "tail"));
    EXPECT_TRUE(first.WaitForPeerClose()) << c.name;

    LoopbackConnection second = listener.Accept();
    ASSERT_TRUE(second.IsOpen()) << c.name;
    EXPECT_TRUE(WaitUntil([&] { return socket.Connects() == 2; })) << c.name;
    EXPECT_EQ(socket.Closes(), 1) << c.name;
    ASSERT_TRUE(second.Send(Frame("after")));
    EXPECT_TRUE(WaitUntil([&] { return socket.Frames().size() == 2; })) << c.name;
    EXPECT_EQ(socket.Frames(), (std::vector<std::string>{Frame("before"), Frame("after")})) << c.name;
  }
}

TEST(CServiceSocketTest, FailsPacketsWhileTheServerIsDownAndReconnectsWhenItComesBack) {
  LoopbackListener listener(false);
  FramedSocket socket;
  ASSERT_TRUE(socket.Start("127.0.0.1", listener.port()));

  EXPECT_TRUE(socket.Send(Packet(1)));
  EXPECT_TRUE(WaitUntil([&] { return socket.TimedOut().size() == 1; }));
  EXPECT_TRUE(socket.Send(Packet(2)));
  EXPECT_TRUE(WaitUntil([&] { return socket.TimedOut().size() == 2; }));
  EXPECT_EQ(socket.TimedOut(), (std::vector<std::string>{Packet(1), Packet(2)}));
  EXPECT_FALSE(socket.IsConnected());

  listener.Listen();
  LoopbackConnection server = listener.Accept();
  ASSERT_TRUE(server.IsOpen());
  EXPECT_TRUE(WaitUntil([&] { return socket.Connects() == 1; }));
  EXPECT_TRUE(socket.Send(Packet(3)));
  EXPECT_EQ(server.Receive(kPacketSize), Packet(3));

  // A connection the server ends is reported to the owner and made again; failed connects
  // before were no loss.
  EXPECT_EQ(socket.Closes(), 0);
  server.Close();
  LoopbackConnection again = listener.Accept();
  ASSERT_TRUE(again.IsOpen());
  EXPECT_TRUE(WaitUntil([&] { return socket.Connects() == 2; }));
  EXPECT_EQ(socket.Closes(), 1);
  EXPECT_EQ(socket.TimedOut().size(), 2u);
}

// While the send thread is held in OnSendTimeout for an expired packet, that packet's buffer is
// still taken, so 99 more fit the pool of 100 and the next is refused. Then the expired packet is
// dropped and the others go out in order.
TEST(CServiceSocketTest, SkipsExpiredPacketsAndRefusesPacketsPastThePool) {
  LoopbackListener listener;
  FramedSocket socket;
  LoopbackConnection server = StartConnected(socket, listener);

  socket.HoldSendTimeout(true);
  ASSERT_TRUE(socket.Send(Packet(0), 0));
  // Without this wait the send thread might not be held yet and could free buffers while the loop
  // fills them.
  ASSERT_TRUE(WaitUntil([&] { return socket.TimedOut().size() == 1; }));
  for (int number = 1; number < 100; ++number) ASSERT_TRUE(socket.Send(Packet(number))) << number;
  EXPECT_FALSE(socket.Send(Packet(100)));
  socket.HoldSendTimeout(false);

  std::string expected;
  for (int number = 1; number < 100; ++number) expected += Packet(number);
  EXPECT_EQ(server.Receive(expected.size()), expected);
  EXPECT_EQ(socket.TimedOut(), std::vector<std::string>{Packet(0)});
  // The last buffers may come back to the pool a little after the server has read their bytes, so
  // the send is tried until one is free. The packet is queued once, as the polling ends at the
  // first success.
  EXPECT_TRUE(WaitUntil([&] { return socket.Send(Packet(100)); }));
  EXPECT_EQ(server.Receive(kPacketSize), Packet(100));
}

// The socket is not started, so this is about the copy into the pool alone: 2048 bytes fill a
// buffer exactly and one more is refused.
TEST(CServiceSocketTest, RefusesAPacketLargerThanAPoolBuffer) {
  FramedSocket socket;
  EXPECT_TRUE(socket.Send(std::string(2048, 'a')));
  EXPECT_FALSE(socket.Send(std::string(2049, 'b')));
}

TEST(CServiceSocketTest, StartNeedsAReceiveBuffer) {
  struct NoBuffer : CServiceSocket {
    unsigned int GetMinimumProtocolSize() override { return 4; }
    unsigned int GetProtocolSize(unsigned char*) override { return 4; }
    void OnConnect() override {}
    void OnClose() override {}
    void OnReceive(unsigned char*, unsigned int) override {}
  } socket;
  EXPECT_FALSE(socket.Start("127.0.0.1", 9));
}

// Stop wakes a receive thread blocked on an idle connection, or one pausing between connects
// for the product's full interval, and ends the connection; called from a callback it ends the
// threads without waiting for itself.
TEST(CServiceSocketTest, StopEndsBlockedThreads) {
  {
    LoopbackListener listener;
    FramedSocket socket;
    LoopbackConnection server = StartConnected(socket, listener);
    socket.Stop();
    EXPECT_FALSE(socket.IsConnected());
    EXPECT_TRUE(server.WaitForPeerClose());
    socket.Stop();
    EXPECT_EQ(socket.Closes(), 0);  // a stop is no lost connection
  }
  {
    LoopbackListener down(false);
    FramedSocket socket(CServiceSocket::kReconnectInterval);
    ASSERT_TRUE(socket.Start("127.0.0.1", down.port()));
    EXPECT_TRUE(socket.Send(Packet(1)));
    EXPECT_TRUE(WaitUntil([&] { return socket.TimedOut().size() == 1; }));
    socket.Stop();
  }
  {
    LoopbackListener listener;
    FramedSocket socket;
    socket.StopOnConnect();
    ASSERT_TRUE(socket.Start("127.0.0.1", listener.port()));
    LoopbackConnection server = listener.Accept();
    EXPECT_TRUE(server.WaitForPeerClose());
    EXPECT_FALSE(socket.IsConnected());
    // A count of one shows that the receive thread did not connect again after the stop.
    EXPECT_EQ(socket.Connects(), 1);
  }
}

}  // namespace
