// The shared library as other programs see it: what it exports, and its two entry points
// starting and stopping the engine on the command port.
#include "VentrixEngine.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "AES.h"
#include "ProcessThreads.h"
#include "TestEnvironment.h"

namespace {

// EngineStart takes no port, so these tests need this one free: another process listening there
// makes a start return -2.
constexpr uint16_t kCommandPort = 30101;

// The names of the library's defined dynamic symbols, demangled without their parameters.
std::set<std::string> ExportedNames() {
  std::set<std::string> names;
  const std::string command = std::string("nm -D -C --defined-only '") + VENTRIX_ENGINE_LIBRARY + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  // An empty set cannot equal the expected names, so a failed pipe fails the test.
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    // In "0000000000001139 T EngineStart" the spaces are at 16 and 18, so the name begins at 19. A
    // line without spaces wraps the inner npos + 1 to 0, finds nothing again and is skipped.
    std::string text(line);
    // "<address> <type> <name>"
    const std::size_t nameAt = text.find(' ', text.find(' ') + 1);
    if (nameAt == std::string::npos) continue;
    std::string name = text.substr(nameAt + 1);
    // A C++ function f(int) becomes f, so overloads count once; a name without parameters is cut
    // at the line end.
    name = name.substr(0, name.find_first_of("(\n"));
    names.insert(name);
  }
  ::pclose(pipe);
  return names;
}

// A connection to the command port, or -1.
int Connect() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kCommandPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The kernel completes the connection for a listening socket before accept is called, so success
  // shows only that someone listens. The caller closes the descriptor.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

TEST(VentrixEngineLibrary, ExportsOnlyTheEntryPointsAndTheCipher) {
  std::set<std::string> expected = {
      "EngineStart",  "EngineStop",  "AES_SetAlgInfo", "AES_EncKeySchedule", "AES_DecKeySchedule",
      "AES_EncInit",  "AES_DecInit", "AES_EncUpdate",  "AES_DecUpdate",      "AES_EncFinal",
      "AES_DecFinal", "AES_Encrypt", "AES_Decrypt",    "nAESEncrypt",        "nAESDecrypt",
      "ToHex",        "FromHex",     "AES_SNACK_KEY",  "AES_JUICE_KEY",      "AES_IV"};
  // The entry points that only tests call.
  expected.insert({"EngineSetRefreshPeriodForTesting", "EngineSetBlockTimeoutForTesting",
                   "EngineSetListingWaitStepForTesting", "EngineOpenFileCountForTesting"});
  EXPECT_EQ(ExportedNames(), expected);
}

TEST(VentrixEngineLibrary, ExportedCipherRoundTripsATokenText) {
  const char text[] = "token|1|2|24680";
  char hex[128] = {};
  ASSERT_EQ(nAESEncrypt(AES_SNACK_KEY, text, hex, static_cast<int>(std::strlen(text))), 0);
  char plain[1024] = {};
  // The ciphertext is hex text, so strlen gives its length; the zero-filled buffer ends the
  // string.
  ASSERT_EQ(nAESDecrypt(AES_SNACK_KEY, hex, plain, static_cast<int>(std::strlen(hex))), 0);
  EXPECT_STREQ(plain, text);
}

TEST(VentrixEngineLibrary, StartsStopsAndStartsAgainLeavingNoThreadAndAFreePort) {
  kc::testing::TempHome home;
  const int threadsBefore = ProcessThreadCount();
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(EngineStart(), 0) << "round " << round;
    EXPECT_EQ(EngineStart(), 0) << "a second start while running changes nothing";
    const int client = Connect();
    // Not an ASSERT, which would leave the test with the engine still running.
    EXPECT_GE(client, 0);
    // The client is still connected here, so the stop cannot rely on clients leaving first.
    EXPECT_EQ(EngineStop(), 0);
    if (client >= 0) ::close(client);
    EXPECT_EQ(ProcessThreadCount(), threadsBefore) << "round " << round;
    const int again = Connect();
    EXPECT_LT(again, 0) << "nobody listens after the stop";
    if (again >= 0) ::close(again);
  }
  EXPECT_EQ(EngineStop(), 0) << "a stop without a start";
}

TEST(VentrixEngineLibrary, StartReportsTheTakenPortAndLeavesNothingRunning) {
  kc::testing::TempHome home;
  const int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Lets the blocker bind while connections from an earlier test linger in TIME_WAIT.
  const int on = 1;
  ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kCommandPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // On Linux, sockets that all set SO_REUSEADDR may share a port until one listens, so a bind
  // alone might not block the engine.
  ASSERT_EQ(::listen(blocker, 1), 0);
  const int threadsBefore = ProcessThreadCount();

  EXPECT_EQ(EngineStart(), -2);
  EXPECT_EQ(EngineStart(), -2) << "a failed start is not mistaken for a running engine";
  EXPECT_EQ(ProcessThreadCount(), threadsBefore);
  ::close(blocker);

  EXPECT_EQ(EngineStart(), 0) << "the port is free again";
  EXPECT_EQ(EngineStop(), 0);
}

}  // namespace
