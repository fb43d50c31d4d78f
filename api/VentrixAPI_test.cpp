/*
 * Exercises the client library's exported C calls against a scripted engine living in the same
 * process. The EngineStart and EngineStop defined here open and close a fake engine on the command
 * port and count their calls, and a replaceable reply function decides what each request gets
 * back. The fixture resets that script before a test and releases the library after it, because
 * both keep their state in globals. Tests then compare return codes, result structures, the
 * library's two globals and the start and stop counts. Two further checks look at the library's
 * symbol table and at the log it writes.
 */
#include "VentrixAPI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LogLines.h"
#include "TestEnvironment.h"
#include "testsupport/FakeEngine.h"
#include "testsupport/LoopbackListener.h"
#include "testsupport/OtherUsersListener.h"

using ventrix_api::testing::FakeEngine;
using ventrix_api::testing::Packet;
using ventrix_api::testing::ReplyTo;
using ventrix_api::testing::RetBody;
using ventrix_api::testing::StopNotice;

namespace {

// The scripted engine behind this program's EngineStart and EngineStop.
struct ScriptedEngine {
  // Held by EngineStart and EngineStop while they create or destroy the server.
  std::mutex mutex;
  // Exists from a successful EngineStart with listen set until the next EngineStop; null
  // otherwise.
  std::unique_ptr<FakeEngine> server;
  // A negative value is returned by EngineStart before any server is created, though the start is
  // still counted.
  int startResult = 0;
  // False lets EngineStart succeed without opening the port, so a login finds no fake engine
  // there.
  bool listen = true;
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  // The reply body to a request; none: no reply (the function may act on the engine itself).
  std::function<std::optional<std::string>(FakeEngine&, const Packet&)> reply;
};
// One instance for the process, because EngineStart and EngineStop take no argument that could
// carry it.
ScriptedEngine g_engine;

constexpr uint64_t kRootFolder = 77;

// The result body followed by the eight bytes of the root folder number in the machine's own byte
// order. A failing result carries 0 instead of 77, so a test can tell a rejected login by its
// folder too.
std::string NegotiationReply(int32_t ret) {
  const uint64_t root = ret == 0 ? kRootFolder : 0;
  return RetBody(ret) + std::string(reinterpret_cast<const char*>(&root), sizeof root);
}

// 0xF001 is the login's negotiation and needs the folder number after the result; the other
// requests get a bare 0.
std::optional<std::string> DefaultReply(FakeEngine&, const Packet& request) {
  return request.head().code == 0xF001 ? NegotiationReply(0) : RetBody(0);
}

}  // namespace

// A start while a server already exists keeps that server and returns 0. The count goes up before
// the result is looked at, so failed starts are included.
extern "C" int EngineStart() {
  std::lock_guard<std::mutex> lock(g_engine.mutex);
  ++g_engine.starts;
  if (g_engine.startResult < 0) return g_engine.startResult;
  if (g_engine.listen && !g_engine.server) {
    // The reply function is looked up again for each packet, which lets a test change the script
    // while the engine is running. An empty result sends nothing, leaving the caller waiting.
    g_engine.server = std::make_unique<FakeEngine>(kEnginePort, [](FakeEngine& fake, const Packet& p) {
      if (const auto body = g_engine.reply(fake, p)) fake.Send(ReplyTo(p, *body));
    });
  }
  return 0;
}

// Counted even when there is no server to destroy: the tests of failed logins expect one stop
// although nothing was listening.
extern "C" int EngineStop() {
  std::lock_guard<std::mutex> lock(g_engine.mutex);
  ++g_engine.stops;
  g_engine.server.reset();
  return 0;
}

namespace {

class ExportedApiTest : public ::testing::Test {
 protected:
  // The scripted engine as new, so that no test depends on those run before it in this process.
  void SetUp() override {
    g_engine.reply = DefaultReply;
    g_engine.startResult = 0;
    g_engine.listen = true;
    g_engine.starts = 0;
    g_engine.stops = 0;
  }
  // Runs even when an ASSERT ended the test early or the test left its session open, so the next
  // one begins idle.
  void TearDown() override { API_Release(0); }

  int Login() {
    API_PKT_NEGOTI_RES_DATA result{};
    return API_ServiceLogin("SN", "AU", "TK", "127.0.0.1|1|127.0.0.1|2", &result);
  }
  int Logout(const char* ticket = "TK") {
    API_PKT_LOGOUT_RES_DATA result{};
    return API_ServiceLogout("SN", "AU", ticket, &result);
  }
  // Serves as a probe of the session: 0 while logged in, -950 without a login, -955 after a stop
  // notice.
  int Move() {
    API_PKT_FILMOV_RES_DATA result{};
    return API_FileMove("SN", "AU", 9, 7, &result);
  }
  // Both globals must be clear. After a stop notice g_dll is 0 but the object remains, so that
  // state does not count as idle.
  bool Idle() { return g_dll == 0 && g_pVentrixAPI == nullptr; }

  // A member of the fixture, so it is created before SetUp and outlives the API_Release in
  // TearDown. The log test reads the library's log below it.
  kc::testing::TempHome home;
};

// The library's defined dynamic symbols as the linker sees them: a name with C++ linkage would
// show mangled here.
std::set<std::string> ExportedSymbols() {
  std::set<std::string> names;
  // The quotes keep a library path with spaces in one piece for the shell.
  const std::string command = std::string("nm -D --defined-only '") + VENTRIX_API_LIBRARY + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  // An empty set fails the comparison with the expected names, so a missing tool cannot pass for a
  // correct library.
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    // "<address> <type> <name>"
    const std::string text(line);
    // The second space ends the type column. In "0000000000001139 T API_Init" it is at index 18,
    // so the name starts at 19 and runs for 27 - 18 - 1 = 8 characters up to the newline. A line
    // with fewer than two spaces gives npos and is skipped.
    const std::size_t nameAt = text.find(' ', text.find(' ') + 1);
    if (nameAt != std::string::npos) names.insert(text.substr(nameAt + 1, text.find('\n') - nameAt - 1));
  }
  ::pclose(pipe);
  return names;
}

TEST(VentrixApiLibrary, ExportsTheCallsWithCLinkageAndNothingElse) {
  const std::set<std::string> expected = {"API_ServiceLogin",
                                          "API_FileSelect",
                                          "API_FileInsert",
                                          "API_FileOpen",
                                          "API_FileClose",
                                          "API_FileMove",
                                          "API_FileRename",
                                          "API_SetModifyTime",
                                          "API_FileRead",
                                          "API_FileWrite",
                                          "API_FileDelete",
                                          "API_FileDestroy",
                                          "API_RecycleBinSelect",
                                          "API_RecycleBinDestroy",
                                          "API_RecycleBinEmpty",
                                          "API_RecycleBinRecover",
                                          "API_GetUsedCapa",
                                          "API_ServiceLogout",
                                          "API_MakeRecoverPath",
                                          "API_Init",
                                          "API_Release",
                                          "LoadEngine",
                                          "UnloadEngine",
                                          "CheckException",
                                          "g_dll",
                                          "g_pVentrixAPI"};
  // Comparing whole sets catches a lost export as well as an additional one.
  EXPECT_EQ(ExportedSymbols(), expected);
}

TEST_F(ExportedApiTest, BeforeTheFirstLoginCallsAreRefusedWithoutStartingTheEngine) {
  auto read = std::make_unique<API_PKT_FILRED_RES_DATA>();
  // The filler makes any field the library leaves untouched show up as nonzero.
  std::memset(read.get(), 0xEE, sizeof *read);
  EXPECT_EQ(API_FileRead("SN", "AU", 9, 0, 65536, read.get()), -950);
  EXPECT_EQ(read->ret, -950);
  EXPECT_EQ(read->data_size, 0u);
  // The last byte of the block shows that clearing reaches the end of the data and not just the
  // header fields.
  EXPECT_EQ(read->data[65535], 0);

  API_PKT_FSUSED_RES_DATA used;
  std::memset(&used, 0xEE, sizeof used);
  EXPECT_EQ(API_GetUsedCapa("SN", "AU", &used), -950);
  EXPECT_EQ(used.ret, -950);
  EXPECT_EQ(uint64_t{used.capa_size}, 0u);

  // A null result is reported as -951 even though there is no login either, so that check takes
  // precedence over -950.
  EXPECT_EQ(API_FileMove("SN", "AU", 9, 7, nullptr), -951);
  EXPECT_EQ(API_ServiceLogin("SN", "AU", "TK", "x", nullptr), -951);
  EXPECT_EQ(CheckException(nullptr), -951);
  EXPECT_EQ(g_engine.starts, 0);
  EXPECT_TRUE(Idle());
}

TEST_F(ExportedApiTest, LoginStartsTheEngineOnceAndLogoutStopsItAndFreesThePort) {
  API_PKT_NEGOTI_RES_DATA login{};
  ASSERT_EQ(API_ServiceLogin("SN", "AU", "TK", "127.0.0.1|1|127.0.0.1|2", &login), 0);
  EXPECT_EQ(uint64_t{login.p_no}, kRootFolder);
  EXPECT_EQ(g_dll, 1);
  ASSERT_NE(g_pVentrixAPI, nullptr);
  // Kept to show that the second login leaves the same object in place, with one start and one
  // connection.
  ventrix_api::CVentrixAPI* const api = g_pVentrixAPI;

  EXPECT_EQ(Login(), 0);
  EXPECT_EQ(g_engine.starts, 1);
  EXPECT_EQ(g_pVentrixAPI, api) << "a second login replaces the live connection";
  EXPECT_EQ(g_engine.server->Connections(), 1);
  EXPECT_EQ(Move(), 0);

  EXPECT_EQ(Logout(), 0);
  EXPECT_EQ(g_engine.stops, 1);
  EXPECT_TRUE(Idle());
  EXPECT_EQ(Move(), -950);
  // Listening on the command port works here only if the logout has let go of it.
  FakeEngine again;
  EXPECT_TRUE(again.IsListening()) << "the command port is still held";
}

TEST_F(ExportedApiTest, UnreachableServersLeaveTheLibraryIdleAndTheNextLoginStartsAfresh) {
  // Only the negotiation fails; the engine itself starts and accepts the connection. The library
  // therefore has an engine to stop again, which the stop count confirms.
  g_engine.reply = [](FakeEngine& fake, const Packet& request) -> std::optional<std::string> {
    return request.head().code == 0xF001 ? NegotiationReply(-919) : DefaultReply(fake, request);
  };
  API_PKT_NEGOTI_RES_DATA login;
  std::memset(&login, 0xEE, sizeof login);
  EXPECT_EQ(API_ServiceLogin("SN", "AU", "TK", "10.255.255.1|1", &login), -919);
  EXPECT_EQ(login.ret, -919);
  EXPECT_EQ(uint64_t{login.p_no}, 0u);
  EXPECT_TRUE(Idle());
  EXPECT_EQ(g_engine.stops, 1);

  g_engine.reply = DefaultReply;
  EXPECT_EQ(Login(), 0);
  // The failed login's engine is not reused: the count covers one start for each login.
  EXPECT_EQ(g_engine.starts, 2);
}

TEST_F(ExportedApiTest, LogoutWithAnotherTicketKeepsTheSession) {
  ASSERT_EQ(Login(), 0);
  // Set after the login so that the refusal hits the logout request, 0xF012, alone. The engine's
  // result reaches the caller unchanged and the session must go on working.
  g_engine.reply = [](FakeEngine& fake, const Packet& request) -> std::optional<std::string> {
    return request.head().code == 0xF012 ? RetBody(-101) : DefaultReply(fake, request);
  };
  EXPECT_EQ(Logout("other"), -101);
  EXPECT_EQ(g_dll, 1);
  EXPECT_NE(g_pVentrixAPI, nullptr);
  EXPECT_EQ(g_engine.stops, 0);
  EXPECT_EQ(Move(), 0);
}

TEST_F(ExportedApiTest, StopNoticeStopsTheEngineAndRefusesCallsUntilTheNextLogin) {
  ASSERT_EQ(Login(), 0);
  // The move request, 0xF006, is answered by a stop notice and no reply, so only the notice can
  // end the wait in Move.
  g_engine.reply = [](FakeEngine& fake, const Packet& request) -> std::optional<std::string> {
    if (request.head().code != 0xF006) return DefaultReply(fake, request);
    fake.Send(StopNotice());
    return std::nullopt;
  };
  EXPECT_EQ(Move(), -955);  // woken by the notice, not after the 30 s wait
  // Move may return before the stop is complete, hence the polling, and the atomic access to a
  // plain int that can change meanwhile. The stop count is read right after, so EngineStop has to
  // be called before g_dll becomes 0.
  ASSERT_TRUE(kc::testing::WaitUntil([] { return std::atomic_ref<int>(g_dll).load() == 0; }));
  EXPECT_EQ(g_engine.stops, 1);
  EXPECT_NE(g_pVentrixAPI, nullptr) << "the stopped object stays until the next login";
  API_PKT_FSUSED_RES_DATA used{};
  // A stopped session answers -955, which callers can tell from the -950 of no login.
  EXPECT_EQ(API_GetUsedCapa("SN", "AU", &used), -955);
  EXPECT_EQ(used.ret, -955);

  g_engine.reply = DefaultReply;
  EXPECT_EQ(Login(), 0);
  EXPECT_EQ(g_engine.starts, 2);
  EXPECT_EQ(g_dll, 1);
  EXPECT_EQ(Move(), 0);
}

TEST_F(ExportedApiTest, FailedEngineStartFailsTheLoginAndStopsWhatCameUp) {
  g_engine.startResult = -2;
  API_PKT_NEGOTI_RES_DATA login;
  std::memset(&login, 0xEE, sizeof login);
  // With the port free, the engine's own start result is passed on as the login's result.
  EXPECT_EQ(API_ServiceLogin("SN", "AU", "TK", "x", &login), -2);
  EXPECT_EQ(login.ret, -2);
  EXPECT_EQ(uint64_t{login.p_no}, 0u);
  EXPECT_EQ(g_engine.stops, 1);
  EXPECT_TRUE(Idle());
}

TEST_F(ExportedApiTest, EngineThatDoesNotListenFailsTheLoginAsNotConnected) {
  // The start reports success, so the failure appears only when the library tries to connect.
  g_engine.listen = false;
  EXPECT_EQ(Login(), -952);
  EXPECT_TRUE(Idle());
  EXPECT_EQ(g_engine.stops, 1);
}

// Another user's program holds the command port: the engine cannot listen there (its start
// fails), or an engine that started anyway is not the one that answers. Either way the login
// says the port is taken, and the other program gets no byte, not even the login token.
TEST_F(ExportedApiTest, CommandPortOfAnotherUserFailsTheLoginWithoutABytePassing) {
  const std::string unavailable = ventrix_api::testing::OtherUsersListener::Unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  struct Case {
    const char* name;
    int startResult;
  };
  for (const Case& c : {Case{"the engine cannot listen", -2}, Case{"the engine started", 0}}) {
    SCOPED_TRACE(c.name);
    // The framework calls SetUp once per test, but each case expects exactly one stop and needs
    // the counts back at zero.
    SetUp();
    g_engine.startResult = c.startResult;
    g_engine.listen = false;
    // Lives for one pass of the loop, so the second case can take the port again.
    ventrix_api::testing::OtherUsersListener other(kEnginePort);
    ASSERT_EQ(other.Port(), kEnginePort) << "the other user could not listen on the command port";

    API_PKT_NEGOTI_RES_DATA login;
    std::memset(&login, 0xEE, sizeof login);
    // The same result for both cases: a port held by another user outweighs the engine's own -2.
    EXPECT_EQ(API_ServiceLogin("SN", "AU", "TK", "127.0.0.1|1|127.0.0.1|2", &login), -953);
    EXPECT_EQ(login.ret, -953);
    EXPECT_EQ(uint64_t{login.p_no}, 0u);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(g_engine.stops, 1);
    EXPECT_EQ(other.Finish(), ventrix_api::testing::OtherUsersListener::kNothingReceived);
  }
}

TEST_F(ExportedApiTest, EveryCallIsTracedInTheLibraryLog) {
  ASSERT_EQ(Login(), 0);
  API_PKT_FILINS_RES_DATA inserted{};
  EXPECT_EQ(API_FileInsert("SN", "AU", 5, u"\u65e5.txt", 2, &inserted), 0);
  API_PKT_FILDEL_RES_DATA deleted{};
  // The null path is deliberate: the log shows it as a single space.
  EXPECT_EQ(API_FileDelete("SN", "AU", 9, nullptr, &deleted), 0);
  EXPECT_EQ(Logout(), 0);

  const auto lines =
      ventrix_api::testing::DecodedLogLines(home.dataHome() / "kestrumcloud/ANALYSIS/_API_ANALYSIS.0");
  // Only line endings are compared, so what precedes them may vary. Call names are right-aligned
  // to 21 characters, names are logged as UTF-8, and the insert's usr_fileno is 0 because the
  // scripted reply holds nothing but a result.
  for (const char* line : {
           "[     API_ServiceLogin][REQ][auth=AU][ticket=TK,server_info=127.0.0.1|1|127.0.0.1|2]",
           "[     API_ServiceLogin][RES][ret=0][p_no=77]",
           "[       API_FileInsert][REQ][auth=AU][p_no=5,name=\xe6\x97\xa5.txt,type=2]",
           "[       "
           "API_FileInsert][RES][ret=0][p_no=5,name=\xe6\x97\xa5.txt,type=2,usr_fileno=0,up_ok_flag=0]",
           "[       API_FileDelete][REQ][auth=AU][usr_fileno=9,full_path= ]",
           "[    API_ServiceLogout][RES][ret=0]",
       }) {
    EXPECT_TRUE(ventrix_api::testing::HasLineEndingWith(lines, line)) << line;
  }
}

}  // namespace
