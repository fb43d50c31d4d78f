// The data-socket manager: the pick rule, closing one socket at a time or all at once, and the
// address comparison, with sockets connected over loopback where the connection matters.
#include "CDataSockManager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CIoManager.h"
#include "CUtility.h"
#include "testsupport/LoopbackListener.h"

namespace {

using kc::testing::LoopbackConnection;
using kc::testing::LoopbackListener;
using kc::testing::WaitUntil;

// A data socket whose readiness, block and busy state the test sets, and which counts its
// events.
class StubSocket : public CDataSocket {
 public:
  // The defaults make a socket that can be picked: ready, holding the block and idle. Each stub
  // takes its own id from CUtility, which the searches by id rely on. m_bUsed belongs to the base
  // class, so it is set in the body.
  StubSocket(bool ready = true, bool hasBlock = true, bool busy = false)
      : CDataSocket(CUtility::GetSocketID(), kModeStorage), m_ready(ready), m_hasBlock(hasBlock) {
    m_bUsed = busy;
  }

  void OnConnect(const boost::system::error_code& error) override {
    // Failed attempts are counted as well, so a count of zero means that no outcome of a connect
    // was reported at all.
    ++connects;
    if (!error) ReceiveHeader(m_header, sizeof m_header);
  }
  void OnClose() override { ++closes; }
  void OnReceiveHeader() override {}
  void OnReceiveBody() override {}
  void OnSend(const boost::system::error_code&) override {}
  bool ReadBlock(REQUEST_BLOCK*) override { return false; }
  bool WriteBlock(REQUEST_BLOCK*) override { return false; }
  bool ProcessCommand() override { return true; }
  bool InitComplete() override { return m_ready; }
  bool IsBlockExist(long long) override { return m_hasBlock; }
  void ResetParentPointer() override { ++parentResets; }

  // Atomic because the events arrive on the I/O thread while the test thread polls the counts.
  std::atomic<int> connects{0};
  std::atomic<int> closes{0};
  std::atomic<int> parentResets{0};

 private:
  const bool m_ready;
  const bool m_hasBlock;
  // A member rather than a local, because the read started in OnConnect is still using the buffer
  // after that method returns.
  char m_header[16] = {};
};

class DataSockManagerTest : public ::testing::Test {
 protected:
  ~DataSockManagerTest() override {
    // The service stops in the destructor's body, before the fixture's listener and server ends
    // are destroyed, so no event runs while they go away.
    CIoManager::StopService();
    CIoManager::ResetManager();
  }

  // A stub socket connected to the listener; the server end is kept until the test ends.
  std::shared_ptr<StubSocket> Connected() {
    auto socket = std::make_shared<StubSocket>();
    socket->Connect("127.0.0.1", m_listener.port());
    m_servers.push_back(m_listener.Accept());
    // The server end can accept before the client's OnConnect has run, so both signs are awaited.
    // This is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(WaitUntil([&] { return socket->connects == 1 && socket->IsConnected(); }));
    return socket;
  }

  LoopbackListener m_listener;
  std::vector<LoopbackConnection> m_servers;
};

TEST_F(DataSockManagerTest, PicksTheFirstReadyIdleSocketThatHasTheBlock) {
  struct SocketState {
    bool ready, hasBlock, busy;
  };
  struct Case {
    const char* name;
    std::vector<SocketState> sockets;
    int picked;  // index, or -1 for none
    unsigned int count;
  };
  // In the first case the busy holder counts 1, the unready one is skipped and the idle one makes
  // it 2 and is picked. In the third case the walk stops at the first socket, so the second holder
  // is not counted and the count is 1.
  const Case cases[] = {
      {"busy holder, unready holder, idle holder",
       {{true, true, true}, {false, true, false}, {true, true, false}},
       2,
       2},
      {"nobody ready has it", {{true, false, false}, {false, true, false}}, -1, 0},
      {"the first idle holder wins", {{true, true, false}, {true, true, false}}, 0, 1},
      {"every holder busy", {{true, true, true}, {true, true, true}}, -1, 2},
      {"no sockets", {}, -1, 0},
  };
  for (const Case& c : cases) {
    CDataSockManager manager;
    std::vector<std::shared_ptr<StubSocket>> sockets;
    for (const SocketState& state : c.sockets) {
      sockets.push_back(std::make_shared<StubSocket>(state.ready, state.hasBlock, state.busy));
      manager.AttatchDataSocket(sockets.back());
    }
    // Starts at a value no case expects, so a pick that left count unset would show, even with no
    // sockets in the list.
    unsigned int count = 99;
    // The stub gives the same answer for any offset, so only the table's flags decide the pick.
    std::shared_ptr<CDataSocket> picked = manager.GetDataSocket(3ull * 65536, count);
    EXPECT_EQ(picked, c.picked < 0 ? nullptr : sockets[c.picked]) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
  }
}

TEST_F(DataSockManagerTest, FindsSocketsByIdAndCountsTheIdleOnes) {
  CDataSockManager manager;
  auto unready = std::make_shared<StubSocket>(false, true, false);
  auto busy = std::make_shared<StubSocket>(true, true, true);
  auto idle = std::make_shared<StubSocket>(true, false, false);
  for (const auto& socket : {unready, busy, idle}) manager.AttatchDataSocket(socket);

  // The idle socket does not have the block, yet it is picked: this overload asks only whether a
  // socket is ready and not busy.
  EXPECT_EQ(manager.GetDataSocket(), idle);
  EXPECT_EQ(manager.GetDataSocket(busy->GetSocketID()), busy);
  EXPECT_EQ(manager.GetDataSocket(0u), nullptr);
  EXPECT_EQ(manager.GetSocketCnt(), 3u);
  // The unready socket and the idle one; readiness plays no part in this count.
  EXPECT_EQ(manager.GetIdleSocketCnt(), 2u);

  manager.DattatchDataSocket(busy);
  // The second detach finds nothing and must not take another socket out, so the count below is 2
  // and not 1.
  manager.DattatchDataSocket(busy);
  EXPECT_EQ(manager.GetSocketCnt(), 2u);
  EXPECT_EQ(manager.GetDataSocket(busy->GetSocketID()), nullptr);
}

TEST_F(DataSockManagerTest, ClosingOneAtATimeClosesOnlyTheFirstSocket) {
  CDataSockManager manager;
  auto first = Connected();
  auto second = Connected();
  auto third = Connected();
  for (const auto& socket : {first, second, third}) manager.AttatchDataSocket(socket);

  EXPECT_TRUE(manager.CloseAllSocket(false));
  // The close event comes from the I/O thread, so it is awaited before the other two sockets are
  // checked.
  ASSERT_TRUE(WaitUntil([&] { return first->closes == 1; }));
  EXPECT_TRUE(second->IsConnected());
  EXPECT_TRUE(third->IsConnected());
  EXPECT_EQ(second->closes + third->closes, 0);
  // The list lets go of a socket only when its owner detaches it on the close event.
  EXPECT_EQ(manager.GetSocketCnt(), 3u);
}

TEST_F(DataSockManagerTest, ASocketStillConnectingIsStoppedAndDetachedAtOnce) {
  LoopbackListener down(false);
  CDataSockManager manager;
  auto connecting = std::make_shared<StubSocket>();
  connecting->Connect("127.0.0.1", down.port(), 60000, 5);
  manager.AttatchDataSocket(connecting);

  // Nothing is left whose close could be reported: the caller must not wait for one.
  EXPECT_FALSE(manager.CloseAllSocket(false));
  EXPECT_EQ(manager.GetSocketCnt(), 0u);
  // Shows that the socket was stopped and made to forget its owner, not merely dropped from the
  // list.
  EXPECT_EQ(connecting->parentResets, 1);

  // Behind a connecting socket, the first connected one is closed.
  auto stillConnecting = std::make_shared<StubSocket>();
  stillConnecting->Connect("127.0.0.1", down.port(), 60000, 5);
  auto connected = Connected();
  manager.AttatchDataSocket(stillConnecting);
  manager.AttatchDataSocket(connected);
  EXPECT_TRUE(manager.CloseAllSocket(false));
  ASSERT_TRUE(WaitUntil([&] { return connected->closes == 1; }));
  EXPECT_EQ(manager.GetDataSocket(stillConnecting->GetSocketID()), nullptr);
  // Only the connected socket is left: its close event does not detach it, since the stub's
  // OnClose just counts.
  EXPECT_EQ(manager.GetSocketCnt(), 1u);
  // Neither attempt reported success or failure, so both sockets were indeed still connecting when
  // they were stopped.
  EXPECT_EQ(connecting->connects + stillConnecting->connects, 0);
}

TEST_F(DataSockManagerTest, StoppingAllStopsEverySocketWithoutEvents) {
  CDataSockManager manager;
  auto first = Connected();
  auto second = Connected();
  manager.AttatchDataSocket(first);
  manager.AttatchDataSocket(second);

  // False although both sockets were connected: a stop raises no close event, so the caller has
  // nothing to wait for. Unlike closing one at a time, it goes on past the first connected socket.
  EXPECT_FALSE(manager.CloseAllSocket(true));
  EXPECT_EQ(manager.GetSocketCnt(), 0u);
  for (const auto& socket : {first, second}) {
    EXPECT_FALSE(socket->IsConnected());
    EXPECT_EQ(socket->parentResets, 1);
    EXPECT_EQ(socket->closes, 0);
  }
}

TEST_F(DataSockManagerTest, CloseSocketKeepsTheErrorForTheCloseEvent) {
  CDataSockManager manager;
  auto socket = Connected();
  manager.AttatchDataSocket(socket);
  manager.CloseSocket(socket, -916);
  ASSERT_TRUE(WaitUntil([&] { return socket->closes == 1; }));
  // Read only after the close event, which shows that closing did not overwrite the stored error.
  EXPECT_EQ(socket->GetError(), -916);
}

// Addresses are compared in network byte order, whether the socket learnt its peer from the
// address it was told to connect to or from the connection itself.
TEST_F(DataSockManagerTest, ComparesAddressesInNetworkByteOrder) {
  // inet_addr returns network byte order, while INADDR_LOOPBACK is a host order constant,
  // 0x7f000001. On a little-endian host the first reads as 0x0100007f.
  const unsigned int loopbackNetwork = inet_addr("127.0.0.1");
  const unsigned int loopbackHost = INADDR_LOOPBACK;
  ASSERT_NE(loopbackNetwork, loopbackHost);  // a little-endian host tells the two apart

  for (bool toldAddress : {true, false}) {
    CDataSockManager manager;
    auto socket = std::make_shared<StubSocket>();
    if (toldAddress) {
      socket->ConnectTo("127.0.0.1", m_listener.port(), 5000, 0);
    } else {
      socket->Connect("127.0.0.1", m_listener.port());
    }
    m_servers.push_back(m_listener.Accept());
    // Awaited before the address is read, since in the second round the socket learns its peer
    // only from the finished connection.
    ASSERT_TRUE(WaitUntil([&] { return socket->IsConnected(); }));
    manager.AttatchDataSocket(socket);

    EXPECT_EQ(socket->GetPeerAddress(), loopbackNetwork) << toldAddress;
    EXPECT_TRUE(manager.IsConnectedtoSameIP(loopbackNetwork)) << toldAddress;
    // The same address with its bytes in host order must not match; on a little-endian host that
    // value stands for 1.0.0.127.
    EXPECT_FALSE(manager.IsConnectedtoSameIP(loopbackHost)) << toldAddress;
    EXPECT_FALSE(manager.IsConnectedtoSameIP(inet_addr("10.1.2.3"))) << toldAddress;
  }
}

}  // namespace
