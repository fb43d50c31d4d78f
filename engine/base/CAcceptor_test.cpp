/*
 * Drives the acceptor over real loopback connections with a subclass that records its peers and
 * can be paused inside OnAccept. The pause lets a test hold a completion open while another thread
 * halts the acceptor. Tests ask for port 0, read the chosen port back through GetListenPort and
 * connect clients to it. Results arrive on the I/O thread, so the tests wait for a condition
 * before they check it.
 */
#include "CAcceptor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "testsupport/AsyncSocketTestSupport.h"

namespace {

using kc::testing::AsyncSocketTest;
using kc::testing::ConnectToLoopback;
using kc::testing::LoopbackConnection;
using kc::testing::LoopbackListener;
using kc::testing::RecordingSocket;
using kc::testing::WaitUntil;

// Records each peer handed over and, like a listener that keeps serving, arms the next accept
// with a fresh peer from OnAccept.
class ServingAcceptor : public CAcceptor {
 public:
  ServingAcceptor() : CAcceptor("127.0.0.1") {}
  // The hold is lifted first because Halt waits for a running OnAccept, which would otherwise stay
  // blocked on m_hold. Halting here, and not only in the base destructor, keeps OnAccept from
  // running on members that are already gone.
  ~ServingAcceptor() override {
    Hold(false);
    Halt();
  }

  void OnAccept(std::shared_ptr<CAsyncTcpSocket> peer) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_connectedWhenHandedOver.push_back(peer->IsConnected());
    // The cast holds because these tests pass nothing but RecordingSocket objects to AcceptPeer.
    m_peers.push_back(std::static_pointer_cast<RecordingSocket>(peer));
    m_changed.notify_all();
    // Waiting releases this class's own m_mutex, so the test thread can still read the peers and
    // lift the hold.
    m_changed.wait(lock, [this] { return !m_hold; });
    // Port 0 does not move the listener: the acceptor is already open, so the argument is ignored.
    // After a Halt has begun, the call returns false, and that result is recorded.
    if (m_keepServing) m_rearmed.push_back(AcceptPeer(std::make_shared<RecordingSocket>(), 0));
  }

  std::vector<std::shared_ptr<RecordingSocket>> Peers() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peers;
  }
  std::vector<bool> ConnectedWhenHandedOver() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectedWhenHandedOver;
  }
  void KeepServing(bool keep) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keepServing = keep;
  }
  // While held, OnAccept waits after recording its peer and before asking for the next one.
  void Hold(bool hold) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = hold;
    m_changed.notify_all();
  }
  bool WaitForPeers(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kc::testing::kWaitLimit, [&] { return m_peers.size() >= count; });
  }
  // What each AcceptPeer made from OnAccept returned.
  std::vector<bool> Rearmed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rearmed;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_hold = false;
  bool m_keepServing = true;
  std::vector<bool> m_rearmed;
  std::vector<std::shared_ptr<RecordingSocket>> m_peers;
  std::vector<bool> m_connectedWhenHandedOver;
};

TEST_F(AsyncSocketTest, AcceptorHandsOverConnectedPeersOneAcceptAtATime) {
  ServingAcceptor acceptor;
  ASSERT_TRUE(acceptor.AcceptPeer(std::make_shared<RecordingSocket>(), 0));
  const unsigned short port = acceptor.GetListenPort();
  ASSERT_NE(port, 0);

  std::vector<LoopbackConnection> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(ConnectToLoopback(port));
    ASSERT_TRUE(clients.back().IsOpen());
    // Waiting for each peer before the next client connects keeps both lists in the same order, so
    // Peers()[1] belongs to clients[1].
    ASSERT_TRUE(WaitUntil([&] { return acceptor.Peers().size() == clients.size(); })) << i;
  }
  DrainIoThread();
  // OnAccept runs before Handle_Connected, so all three peers were still unconnected when handed
  // over, although they are connected by now.
  EXPECT_EQ(acceptor.ConnectedWhenHandedOver(), std::vector<bool>(3, false));
  for (const auto& peer : acceptor.Peers()) {
    EXPECT_TRUE(peer->IsConnected());
    EXPECT_EQ(peer->events().Connects(), std::vector<boost::system::error_code>{boost::system::error_code()});
    EXPECT_EQ(peer->GetEndpointAddress(), "127.0.0.1");
  }

  // The accepted peer is a working connection.
  char header[5] = {};
  // Four bytes are read into a zeroed array of five, which leaves the terminator that the string
  // comparison needs.
  const auto peer = acceptor.Peers()[1];
  ASSERT_TRUE(peer->ReceiveHeader(header, 4));
  ASSERT_TRUE(clients[1].Send("ping"));
  ASSERT_TRUE(WaitUntil([&] { return peer->events().Headers() == 1; }));
  EXPECT_STREQ(header, "ping");
}

TEST_F(AsyncSocketTest, AcceptorRefusesAMissingOrConnectedPeer) {
  ServingAcceptor acceptor;
  acceptor.KeepServing(false);
  EXPECT_FALSE(acceptor.AcceptPeer(nullptr, 0));
  // A null peer is refused before Listen is reached, so no port has been opened.
  EXPECT_EQ(acceptor.GetListenPort(), 0);

  ASSERT_TRUE(acceptor.AcceptPeer(std::make_shared<RecordingSocket>(), 0));
  LoopbackConnection client = ConnectToLoopback(acceptor.GetListenPort());
  // The peer is recorded inside OnAccept, before it is marked connected, so its presence in the
  // list is not enough to wait for.
  ASSERT_TRUE(WaitUntil([&] { return acceptor.Peers().size() == 1 && acceptor.Peers()[0]->IsConnected(); }));
  EXPECT_FALSE(acceptor.AcceptPeer(acceptor.Peers()[0], 0));
  EXPECT_EQ(CountLogLines("CAcceptor::AcceptPeer Error : Accept Client Error"), 2);
}

TEST_F(AsyncSocketTest, AcceptorReportsAPortInUse) {
  LoopbackListener taken;
  ServingAcceptor acceptor;
  EXPECT_FALSE(acceptor.AcceptPeer(std::make_shared<RecordingSocket>(), taken.port()));
  EXPECT_EQ(CountLogLines("CAcceptor::AcceptPeer : error => Address already in use"), 1);
  // A failed bind discards the half-opened acceptor, hence port 0.
  EXPECT_EQ(acceptor.GetListenPort(), 0);
}

// Halting aborts the pending accept, which lets go of its peer; nobody is handed over and the
// port no longer takes connections.
TEST_F(AsyncSocketTest, HaltEndsThePendingAccept) {
  ServingAcceptor acceptor;
  auto peer = std::make_shared<RecordingSocket>();
  ASSERT_TRUE(acceptor.AcceptPeer(peer, 0));
  const unsigned short port = acceptor.GetListenPort();
  // The second reference is the one captured by the pending accept's handler. It goes away once
  // the aborted completion has run, which the wait after Halt looks for.
  EXPECT_GT(peer.use_count(), 1);

  acceptor.Halt();
  EXPECT_TRUE(WaitUntil([&] { return peer.use_count() == 1; }));
  EXPECT_FALSE(ConnectToLoopback(port).IsOpen());
  DrainIoThread();
  EXPECT_TRUE(acceptor.Peers().empty());
  EXPECT_TRUE(peer->events().Connects().empty());
  EXPECT_EQ(acceptor.GetListenPort(), 0);
}

// A Halt from another thread while OnAccept runs waits for it; the next peer that OnAccept asks
// for meanwhile is refused, so the port is closed once Halt has returned. A later AcceptPeer
// listens again.
TEST_F(AsyncSocketTest, HaltIsNotUndoneByTheAcceptRunningMeanwhile) {
  ServingAcceptor acceptor;
  acceptor.Hold(true);
  ASSERT_TRUE(acceptor.AcceptPeer(std::make_shared<RecordingSocket>(), 0));
  const unsigned short port = acceptor.GetListenPort();
  LoopbackConnection client = ConnectToLoopback(port);
  ASSERT_TRUE(acceptor.WaitForPeers(1));

  auto halting = std::async(std::launch::async, [&] { acceptor.Halt(); });
  // Port 0 becomes visible when Halt has closed the acceptor and set m_halting. Halt then waits
  // for the link mutex held by the paused OnAccept, so the AcceptPeer made after the hold is
  // lifted must be refused.
  ASSERT_TRUE(WaitUntil([&] { return acceptor.GetListenPort() == 0; }));
  acceptor.Hold(false);
  halting.get();
  EXPECT_EQ(acceptor.Rearmed(), std::vector<bool>{false});
  EXPECT_EQ(acceptor.GetListenPort(), 0);
  EXPECT_FALSE(ConnectToLoopback(port).IsOpen());

  // Without this the second OnAccept would ask for yet another peer.
  acceptor.KeepServing(false);
  ASSERT_TRUE(acceptor.AcceptPeer(std::make_shared<RecordingSocket>(), 0));
  LoopbackConnection again = ConnectToLoopback(acceptor.GetListenPort());
  // The count includes the peer from before the Halt, so two means that one new peer arrived.
  EXPECT_TRUE(acceptor.WaitForPeers(2));
}

}  // namespace
