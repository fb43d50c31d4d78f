#include "CCommandHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "TestEnvironment.h"
#include "testsupport/FakeEngine.h"
#include "testsupport/LoopbackListener.h"
#include "testsupport/OtherUsersListener.h"
#include "testsupport/SocketTableFixture.h"

namespace ventrix_api {
namespace {

using namespace std::chrono_literals;
using testing::FakeEngine;
using testing::MakePacket;
using testing::Packet;
using testing::ReplyTo;
using testing::RetBody;
using testing::StopNotice;

constexpr uint16_t kUsedCapaRequest = 0xF011;
constexpr uint32_t kUsedCapaReplySize = 36;  // header, ret, used_size, capa_size

struct Outcome {
  int result;
  std::vector<unsigned char> response;
  uint32_t responseSize;
};

// A used-capacity request, tagged in its body so the fake engine can tell requests apart.
Outcome UsedCapa(CCommandHandler& handler, char tag) {
  std::string request = MakePacket(kUsedCapaRequest, 0, std::string(200, tag) + '\0');
  Outcome outcome{0, std::vector<unsigned char>(kUsedCapaReplySize), kUsedCapaReplySize};
  outcome.result = handler.API_Request(reinterpret_cast<unsigned char*>(request.data()),
                                       outcome.response.data(), outcome.responseSize);
  return outcome;
}

char TagOf(const Packet& request) { return request.body()[0]; }

std::string UsedCapaBody(int32_t ret, uint64_t used, uint64_t capa) {
  std::string body = RetBody(ret);
  body.append(reinterpret_cast<const char*>(&used), sizeof used);
  body.append(reinterpret_cast<const char*>(&capa), sizeof capa);
  return body;
}

int32_t RetOf(const Outcome& outcome) {
  int32_t ret;
  std::memcpy(&ret, outcome.response.data() + 16, sizeof ret);
  return ret;
}

uint64_t UsedOf(const Outcome& outcome) {
  uint64_t used;
  std::memcpy(&used, outcome.response.data() + 20, sizeof used);
  return used;
}

class CommandHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { StartEngine(nullptr); }

  void StartEngine(FakeEngine::Responder responder) {
    engine_.reset();
    engine_ = std::make_unique<FakeEngine>(kEnginePort, std::move(responder));
    ASSERT_TRUE(engine_->IsListening()) << "the command port 30101 is in use";
  }

  // A handler connected to the fake engine.
  std::unique_ptr<CCommandHandler> Connect(CommandTimings timings = {}) {
    auto handler = std::make_unique<CCommandHandler>(timings, [this] { ++engineStops; });
    handler->Start();
    handler->WaitForEngineConnect();
    EXPECT_EQ(handler->IsEngineConnect(), 0);
    return handler;
  }

  kc::testing::TempHome home;
  std::unique_ptr<FakeEngine> engine_;
  FakeEngine& engine() { return *engine_; }
  std::atomic<int> engineStops{0};
};

TEST_F(CommandHandlerTest, SendsTheRequestWithItsNumberAndCheckAndReturnsTheReply) {
  auto handler = Connect();
  auto call = std::async(std::launch::async, [&] { return UsedCapa(*handler, 'a'); });
  const auto request = engine().NextRequest();
  ASSERT_TRUE(request);
  const API_PKT head = request->head();
  EXPECT_EQ(head.version, 0x2000);
  EXPECT_EQ(head.code, kUsedCapaRequest);
  EXPECT_EQ(head.attrlen, 201u);
  EXPECT_NE(head.callbackid, 0u);
  EXPECT_EQ(head.checkcrc, 0x2000u ^ kUsedCapaRequest ^ head.callbackid ^ 201u);
  ASSERT_TRUE(engine().Send(ReplyTo(*request, UsedCapaBody(-7, 100, 1000))));
  const Outcome outcome = call.get();
  EXPECT_EQ(outcome.result, -7);
  EXPECT_EQ(outcome.responseSize, kUsedCapaReplySize);
  EXPECT_EQ(UsedOf(outcome), 100u);
}

// A second call goes out while the first still waits, and each gets the reply with its own
// number although the replies come in the other order: the first caller, reading the
// connection, hands the second its reply at once.
TEST_F(CommandHandlerTest, CallsFromTwoThreadsWaitSideBySideAndEachGetsItsOwnReply) {
  auto handler = Connect();
  auto first = std::async(std::launch::async, [&] { return UsedCapa(*handler, 'a'); });
  const auto one = engine().NextRequest();
  ASSERT_TRUE(one);
  auto second = std::async(std::launch::async, [&] { return UsedCapa(*handler, 'b'); });
  const auto two = engine().NextRequest();
  ASSERT_TRUE(two) << "the second request waited for the first one's reply";
  EXPECT_EQ(TagOf(*one), 'a');
  EXPECT_EQ(TagOf(*two), 'b');

  ASSERT_TRUE(engine().Send(ReplyTo(*two, UsedCapaBody('b', 2, 0))));
  const Outcome answeredFirst = second.get();
  EXPECT_EQ(answeredFirst.result, 'b');
  EXPECT_EQ(UsedOf(answeredFirst), 2u);
  ASSERT_TRUE(engine().Send(ReplyTo(*one, UsedCapaBody('a', 1, 0))));
  const Outcome answeredLast = first.get();
  EXPECT_EQ(answeredLast.result, 'a');
  EXPECT_EQ(UsedOf(answeredLast), 1u);
}

TEST_F(CommandHandlerTest, ReplyAfterTheWaitGivesNoReplyAndIsDroppedWhenItComes) {
  CommandTimings timings;
  timings.replyWait = 200ms;
  auto handler = Connect(timings);
  auto late = std::async(std::launch::async, [&] { return UsedCapa(*handler, 'a'); });
  const auto first = engine().NextRequest();
  ASSERT_TRUE(first);
  const Outcome timedOut = late.get();
  EXPECT_EQ(timedOut.result, -916);
  EXPECT_EQ(RetOf(timedOut), -916);
  EXPECT_EQ(UsedOf(timedOut), 0u);
  EXPECT_EQ(timedOut.responseSize, 0u);

  handler->SetReplyWait(30s);
  auto next = std::async(std::launch::async, [&] { return UsedCapa(*handler, 'b'); });
  const auto second = engine().NextRequest();
  ASSERT_TRUE(second);
  // Before the real reply: the late one, one of another channel version and one of an unknown
  // number; none of them may end the waiting call.
  ASSERT_TRUE(engine().Send(ReplyTo(*first, UsedCapaBody(0, 1, 1))));
  ASSERT_TRUE(engine().Send(
      MakePacket(0x1011, second->head().callbackid, UsedCapaBody(0, 2, 2), std::nullopt, 0x11)));
  ASSERT_TRUE(engine().Send(MakePacket(0x1011, second->head().callbackid + 1, UsedCapaBody(0, 3, 3))));
  ASSERT_TRUE(engine().Send(ReplyTo(*second, UsedCapaBody(-5, 4, 4))));
  const Outcome answered = next.get();
  EXPECT_EQ(answered.result, -5);
  EXPECT_EQ(UsedOf(answered), 4u);
}

// Replies that come around the end of the wait: each call either has its reply, whole, or gives
// -916 with nothing of the reply in its record.
TEST_F(CommandHandlerTest, ReplyNearTheEndOfTheWaitIsEitherUsedWholeOrNotAtAll) {
  FakeEngine::Responder delayed = [](FakeEngine& fake, const Packet& request) {
    const int tag = TagOf(request);
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + 2 * tag));
    fake.Send(ReplyTo(request, UsedCapaBody(0, static_cast<uint64_t>(tag) + 1, 0)));
  };
  StartEngine(delayed);
  CommandTimings timings;
  timings.replyWait = 50ms;
  auto handler = Connect(timings);
  for (char tag = 0; tag < 20; ++tag) {
    const Outcome outcome = UsedCapa(*handler, tag);
    if (outcome.result == 0) {
      EXPECT_EQ(UsedOf(outcome), static_cast<uint64_t>(tag) + 1) << int(tag);
    } else {
      EXPECT_EQ(outcome.result, -916) << int(tag);
      EXPECT_EQ(RetOf(outcome), -916) << int(tag);
      EXPECT_EQ(UsedOf(outcome), 0u) << int(tag);
    }
  }
}

TEST_F(CommandHandlerTest, StopNoticeWakesTheWaitingCallAndRefusesEveryLaterOne) {
  auto handler = Connect();  // the product's 30 s wait: only the notice can end this call early
  auto waiting = std::async(std::launch::async, [&] { return UsedCapa(*handler, 'a'); });
  const auto request = engine().NextRequest();
  ASSERT_TRUE(request);
  ASSERT_TRUE(engine().Send(StopNotice()));

  const Outcome woken = waiting.get();
  EXPECT_EQ(woken.result, -955);
  EXPECT_EQ(RetOf(woken), -955);
  EXPECT_TRUE(kc::testing::WaitUntil([this] { return engineStops == 1; }));
  EXPECT_TRUE(handler->IsEngineStopped());

  // Later packets, a reply to the woken call or a second notice, are ignored.
  ASSERT_TRUE(engine().Send(ReplyTo(*request, UsedCapaBody(0, 1, 1))));
  ASSERT_TRUE(engine().Send(StopNotice()));
  const Outcome later = UsedCapa(*handler, 'b');
  EXPECT_EQ(later.result, -955);
  EXPECT_EQ(RetOf(later), -955);
  EXPECT_FALSE(engine().NextRequest(300ms)) << "a request went out after the stop notice";
  EXPECT_EQ(engineStops, 1);
}

// Whichever waiting caller meets the notice on the connection leaves it to the receive thread,
// and the others, still waiting, neither keep it from there nor wait for their replies on top of
// it. The product's 30 s wait: only the notice can end these calls within the limit.
TEST_F(CommandHandlerTest, StopNoticeWakesEveryWaitingCallAtOnce) {
  auto handler = Connect();
  constexpr int kCallers = 3;
  std::vector<std::future<Outcome>> calls;
  for (char tag = 'a'; tag < 'a' + kCallers; ++tag) {
    calls.push_back(std::async(std::launch::async, [&handler, tag] { return UsedCapa(*handler, tag); }));
    ASSERT_TRUE(engine().NextRequest());
  }
  ASSERT_TRUE(engine().Send(StopNotice()));

  for (auto& call : calls) {
    ASSERT_EQ(call.wait_for(1s), std::future_status::ready) << "a caller waited on after the notice";
    const Outcome woken = call.get();
    EXPECT_EQ(woken.result, -955);
    EXPECT_EQ(RetOf(woken), -955);
  }
  EXPECT_TRUE(kc::testing::WaitUntil([this] { return engineStops == 1; }));
  EXPECT_EQ(engineStops, 1);
}

// The caller reads its own reply; a notice that comes between calls, with nobody reading, still
// reaches the receive thread.
TEST_F(CommandHandlerTest, StopNoticeBetweenCallsIsStillHandled) {
  auto handler = Connect();
  auto call = std::async(std::launch::async, [&] { return UsedCapa(*handler, 'a'); });
  const auto request = engine().NextRequest();
  ASSERT_TRUE(request);
  ASSERT_TRUE(engine().Send(ReplyTo(*request, UsedCapaBody(0, 5, 9))));
  EXPECT_EQ(call.get().result, 0);

  ASSERT_TRUE(engine().Send(StopNotice()));
  EXPECT_TRUE(kc::testing::WaitUntil([this] { return engineStops == 1; }));
  EXPECT_EQ(UsedCapa(*handler, 'b').result, -955);
}

TEST(CommandHandlerNoEngineTest, WithNothingListeningStartAndCallsGiveNotConnected) {
  kc::testing::TempHome home;
  CommandTimings timings;
  timings.connectWait = 500ms;
  timings.reconnectPause = 10ms;
  CCommandHandler handler(timings, nullptr);
  handler.Start();
  handler.WaitForEngineConnect();
  EXPECT_EQ(handler.IsEngineConnect(), -952);
  const Outcome outcome = UsedCapa(handler, 'a');
  EXPECT_EQ(outcome.result, -952);
  EXPECT_EQ(RetOf(outcome), -952);
  EXPECT_EQ(UsedOf(outcome), 0u);
}

// Another user's program on the port gets a connection that is closed before a byte goes out:
// neither a request nor its login token. Start and every call say whose port it is at once.
TEST(CommandHandlerOtherUserTest, ListenerOfAnotherUserGetsNothingAndCallsSayThePortIsTaken) {
  const std::string unavailable = testing::OtherUsersListener::Unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  kc::testing::TempHome home;
  testing::OtherUsersListener other(0);
  ASSERT_NE(other.Port(), 0) << "the other user could not listen";
  CommandTimings timings;
  timings.enginePort = other.Port();
  timings.reconnectPause = 10ms;
  CCommandHandler handler(timings, nullptr);
  handler.Start();
  handler.WaitForEngineConnect();
  EXPECT_EQ(handler.IsEngineConnect(), -953);
  const Outcome outcome = UsedCapa(handler, 'a');
  EXPECT_EQ(outcome.result, -953);
  EXPECT_EQ(RetOf(outcome), -953);
  handler.Stop();
  EXPECT_EQ(handler.IsEngineConnect(), -953);
  EXPECT_EQ(other.Finish(), testing::OtherUsersListener::kNothingReceived);
}

// Whose listener took the connection, as the socket table tells it: only a listener of another
// user seen there refuses the port with -953 (once). A table that cannot be read, or that shows
// no listener, leaves the owner unchecked: each such connect fails like any other, unused, and is
// tried again until the connects are given up, which is -952.
struct ListenerTableCase {
  const char* name;
  kc::testing::SocketTableFixture::Table table;
  enum Listener { kNone, kOwn, kOtherUsers } listener;
  int status;
  std::size_t connects;
};

class CommandHandlerListenerTableTest : public ::testing::TestWithParam<ListenerTableCase> {};

TEST_P(CommandHandlerListenerTableTest, OnlyAListenerOfAnotherUserSeenInTheTableRefusesThePort) {
  using kc::testing::SocketTableFixture;
  const ListenerTableCase& c = GetParam();
  kc::testing::TempHome home;
  kc::testing::LoopbackListener port;
  const in_addr_t loopback = htonl(INADDR_LOOPBACK);
  std::vector<SocketTableFixture::Listener> listeners{
      {loopback, static_cast<unsigned short>(port.port() + 1), 0}};
  if (c.listener != ListenerTableCase::kNone)
    listeners.push_back(
        {loopback, port.port(), ::geteuid() + (c.listener == ListenerTableCase::kOwn ? 0 : 1)});
  const SocketTableFixture table(home.tmp(), c.table, listeners);

  CommandTimings timings;
  timings.enginePort = port.port();
  timings.connectWait = kc::testing::kWaitLimit;
  timings.reconnectPause = 1ms;
  timings.replyWait = 100ms;
  CCommandHandler handler(timings, nullptr);
  handler.Start();
  handler.WaitForEngineConnect();
  EXPECT_EQ(handler.IsEngineConnect(), c.status);
  EXPECT_EQ(UsedCapa(handler, 'a').result, c.status == 0 ? -916 : c.status) << "nothing answers here";
  handler.Stop();
  std::size_t connects = 0;
  while (port.Accept(100ms).IsOpen()) ++connects;
  EXPECT_EQ(connects, c.connects);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, CommandHandlerListenerTableTest,
    ::testing::Values(ListenerTableCase{"NoTable", kc::testing::SocketTableFixture::Table::kMissing,
                                        ListenerTableCase::kOwn, -952, CServiceSocket::kMaxFailedConnects},
                      ListenerTableCase{"UnreadableTable",
                                        kc::testing::SocketTableFixture::Table::kUnreadable,
                                        ListenerTableCase::kOwn, -952, CServiceSocket::kMaxFailedConnects},
                      ListenerTableCase{"NoListenerInTheTable", kc::testing::SocketTableFixture::Table::kRows,
                                        ListenerTableCase::kNone, -952, CServiceSocket::kMaxFailedConnects},
                      ListenerTableCase{"ListenerOfThisUser", kc::testing::SocketTableFixture::Table::kRows,
                                        ListenerTableCase::kOwn, 0, 1},
                      ListenerTableCase{"ListenerOfAnotherUser",
                                        kc::testing::SocketTableFixture::Table::kRows,
                                        ListenerTableCase::kOtherUsers, -953, 1}),
    [](const ::testing::TestParamInfo<ListenerTableCase>& info) { return std::string(info.param.name); });

TEST_F(CommandHandlerTest, ClosedConnectionGivesNotConnectedAfterStop) {
  auto handler = Connect();
  handler->Stop();
  EXPECT_TRUE(engine().WaitForPeerClose());
  EXPECT_EQ(handler->IsEngineConnect(), -952);
  EXPECT_EQ(UsedCapa(*handler, 'a').result, -952);
}

}  // namespace
}  // namespace ventrix_api
