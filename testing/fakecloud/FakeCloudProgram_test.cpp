// Runs the kestrum-fakecloud program itself: its ports line, its exit on a stop signal, also while
// it reserves memory, a port it cannot listen on, the demo account's login line and the client
// version it is told to offer. Its arguments are tested with the API demo's.
#include <gtest/gtest.h>

#include <utility>  // Boost 1.74's Asio needs std::exchange declared first

#include <boost/asio.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "ChildProgram.h"
#include "DemoContent.h"

namespace {

using kc::testing::ChildProgram;

TEST(FakeCloudProgramTest, PrintsItsPortsAndStopsOnSignal) {
  for (int signal : {SIGTERM, SIGINT}) {
    ChildProgram program(KC_FAKECLOUD_PROGRAM, {"--ticket", "t1", "--page-size", "20"});
    std::smatch match;
    const std::string text = program.ReadLine();
    ASSERT_TRUE(std::regex_match(
        text, match,
        std::regex(R"(\{"udm":(\d+),"ufr":(\d+),"storage":(\d+),"account":(\d+),"morvane":(\d+)\}\n)")))
        << text;
    for (std::size_t server = 1; server < match.size(); ++server) {
      int port = std::stoi(match[server]);
      ASSERT_GT(port, 0);
      boost::asio::io_context context;
      boost::asio::ip::tcp::socket socket(context);
      boost::system::error_code error;
      socket.connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, error);
      EXPECT_FALSE(error) << error.message();
    }

    kill(program.pid(), signal);
    EXPECT_EQ(program.WaitExit(), 0) << "signal " << signal;
  }
}

TEST(FakeCloudProgramTest, APortInUseIsNamed) {
  boost::asio::io_context context;
  boost::asio::ip::tcp::acceptor taken(context, {boost::asio::ip::address_v4::loopback(), 0});
  const std::string port = std::to_string(taken.local_endpoint().port());
  ChildProgram program(KC_FAKECLOUD_PROGRAM, {"--storage-port", port});
  EXPECT_EQ(program.ReadRest(), "");
  EXPECT_EQ(program.WaitExit(), 1);
  EXPECT_NE(program.Error().find("storage server cannot listen on 127.0.0.1:" + port), std::string::npos)
      << program.Error();
}

// The demo content itself is tested through the client's backends; here, that the program names
// the login a script shows, after the ports.
TEST(FakeCloudProgramTest, TheDemoAccountNamesItsLogin) {
  struct Case {
    std::vector<std::string> args;
    std::string login;
  } const cases[] = {
      {{"--demo"}, R"({"loginId":"kcuser","password":"kcpass"})"},
      {{"--login-id", "demo\"user", "--demo", "--password", "p w", "--storage-type", "2"},
       R"({"loginId":"demo\"user","password":"p w"})"},
  };
  for (const Case& c : cases) {
    ChildProgram program(KC_FAKECLOUD_PROGRAM, c.args);
    EXPECT_EQ(program.ReadLine().rfind("{\"udm\":", 0), 0u) << c.login;
    EXPECT_EQ(program.ReadLine(), c.login + "\n");
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.ReadRest(), "") << c.login;
    EXPECT_EQ(program.WaitExit(), 0) << c.login;
    EXPECT_EQ(program.Error(), "") << c.login;
  }
}

// One plain HTTP/1.0 GET on loopback; the whole answer.
std::string HttpGet(int port, const std::string& path, const std::string& headers) {
  boost::asio::io_context context;
  boost::asio::ip::tcp::socket socket(context);
  socket.connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)});
  boost::asio::write(socket, boost::asio::buffer("GET " + path + " HTTP/1.0\r\n" + headers + "\r\n"));
  std::string answer;
  boost::system::error_code error;
  boost::asio::read(socket, boost::asio::dynamic_buffer(answer), error);
  return answer;
}

TEST(FakeCloudProgramTest, TheRequestLogHasALinePerRequest) {
  const std::string log = ::testing::TempDir() + "fakecloud-requests.log";
  std::remove(log.c_str());
  ChildProgram program(KC_FAKECLOUD_PROGRAM, {"--request-log", log});
  std::smatch match;
  const std::string ports = program.ReadLine();
  ASSERT_TRUE(std::regex_search(ports, match, std::regex(R"("account":(\d+))"))) << ports;
  const int account = std::stoi(match[1]);
  HttpGet(account, "/webapi/login",
          "ussite_email: kcuser\r\nussite_password: wrong\r\nussite_logintype: 1\r\n");
  HttpGet(account, "/webapi/logout", "");
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitExit(), 0);

  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(account login status=-?\d+ logintype=1)")))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(account logout status=(-?\d+|-))"))) << lines[1];
  std::remove(log.c_str());
}

// The demo account lists its second Mac, whose settings backup the demo content holds, then its
// Windows PC and its Android phone.
TEST(FakeCloudProgramTest, TheDemoAccountListsItsOtherDevices) {
  ChildProgram program(KC_FAKECLOUD_PROGRAM, {"--demo"});
  std::smatch match;
  const std::string ports = program.ReadLine();
  ASSERT_TRUE(std::regex_search(ports, match, std::regex(R"("account":(\d+))"))) << ports;
  const int account = std::stoi(match[1]);
  const std::string login =
      HttpGet(account, "/webapi/login",
              "ussite_email: kcuser\r\nussite_password: kcpass\r\nussite_deviceid: DVTHIS\r\n");
  ASSERT_TRUE(std::regex_search(login, match, std::regex(R"re("authKey":"(\w+)")re"))) << login;
  const std::string devices =
      HttpGet(account, "/webapi/getAllDeviceInfo", "ussite_authkey: " + match[1].str() + "\r\n");
  EXPECT_NE(devices.find(R"({"deviceId":"DVSTUDIOMAC0001","deviceName":"Studio Mac","os":"m"},)"
                         R"({"deviceId":"DVOFFICEPC00001","deviceName":"Office PC","os":"w"},)"
                         R"({"deviceId":"DVPOCKETPHONE01","deviceName":"Pocket Phone","os":"a"})"),
            std::string::npos)
      << devices;
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitExit(), 0);
}

// The demo account answers as the service would: an extension list for every category of the
// client's sync roots, the new device named as the client tells its machine, and the contract's
// capacity the one asked for (in whole gigabytes, a part counting as one).
TEST(FakeCloudProgramTest, TheDemoAccountAnswersAsTheServiceWould) {
  for (const auto& [capacity, gigabytes] : {std::pair{"2147483648", "2"}, std::pair{"1048576", "1"}}) {
    SCOPED_TRACE(capacity);
    ChildProgram program(KC_FAKECLOUD_PROGRAM, {"--demo", "--capacity", capacity});
    std::smatch match;
    const std::string ports = program.ReadLine();
    ASSERT_TRUE(std::regex_search(ports, match, std::regex(R"("account":(\d+))"))) << ports;
    const int account = std::stoi(match[1]);
    const std::string login =
        HttpGet(account, "/webapi/login",
                "ussite_email: kcuser\r\nussite_password: kcpass\r\nussite_serialno: 0123abcd-kcuser\r\n");
    ASSERT_TRUE(std::regex_search(login, match, std::regex(R"re("authKey":"(\w+)")re"))) << login;
    const std::string key = "ussite_authkey: " + match[1].str() + "\r\n";
    ASSERT_TRUE(std::regex_search(login, match, std::regex(R"re("deviceId":"(\w+)")re"))) << login;
    const std::string device = "ussite_deviceid: " + match[1].str() + "\r\n";

    EXPECT_NE(
        HttpGet(account, "/webapi/getDeviceName", key + device).find(R"("deviceName":"0123abcd-kcuser")"),
        std::string::npos);
    const std::string contract = HttpGet(account, "/webapi/getContractInfo", key);
    EXPECT_NE(contract.find(std::string(R"("storageCapacity":")") + gigabytes + "\""), std::string::npos)
        << contract;
    const std::string lists = HttpGet(account, "/webapi/getExtensionInfo", key);
    std::vector<std::string> categories;
    const std::regex category(R"re("categoryType":"(\w+)","extensionList":\[\{"extension":"([^"]+)")re");
    for (auto it = std::sregex_iterator(lists.begin(), lists.end(), category); it != std::sregex_iterator();
         ++it)
      categories.push_back((*it)[1].str() + ":" + (*it)[2].str());
    EXPECT_EQ(categories,
              (std::vector<std::string>{"1:*", "2:doc", "3:jpg", "4:jpg", "5:mp3", "6:mp4", "8:*", "9:*"}))
        << lists;
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.WaitExit(), 0);
  }
}

// The offered client version's installer is an address on the account server, which serves it.
TEST(FakeCloudProgramTest, OffersTheClientVersionItIsGiven) {
  ChildProgram program(KC_FAKECLOUD_PROGRAM, {"--client-version", "2.0.0"});
  std::smatch match;
  const std::string ports = program.ReadLine();
  ASSERT_TRUE(std::regex_search(ports, match, std::regex(R"("account":(\d+))"))) << ports;
  const int account = std::stoi(match[1]);
  const std::string login =
      HttpGet(account, "/webapi/login", "ussite_email: kcuser\r\nussite_password: kcpass\r\n");
  ASSERT_TRUE(std::regex_search(login, match, std::regex(R"re("authKey":"(\w+)")re"))) << login;
  const std::string offer =
      HttpGet(account, "/webapi/checkClientVersion", "ussite_authkey: " + match[1].str() + "\r\n");
  const std::string path = "/client/kestrum-cloud_2.0.0_amd64.deb";
  EXPECT_NE(offer.find(R"("version":"2.0.0")"), std::string::npos) << offer;
  EXPECT_NE(offer.find("\"url\":\"http://127.0.0.1:" + std::to_string(account) + path + "\""),
            std::string::npos)
      << offer;
  EXPECT_EQ(HttpGet(account, path, "").rfind("HTTP/1.1 200", 0), 0u);
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitExit(), 0);
}

// SIGUSR1 replaces the --tree-file with the account's tree: folders, and files with the size and
// digest of their plaintext (the demo's files are stored encrypted); the program keeps running.
TEST(FakeCloudProgramTest, SigusrOneWritesTheTreeOfPlaintextsAndTheProgramGoesOn) {
  const std::string tree = ::testing::TempDir() + "fakecloud-tree.txt";
  std::remove(tree.c_str());
  ChildProgram program(KC_FAKECLOUD_PROGRAM, {"--demo", "--tree-file", tree});
  program.ReadLine();
  const auto listing = [&] {
    std::remove(tree.c_str());
    kill(program.pid(), SIGUSR1);
    std::ifstream in;
    for (int tries = 0; tries < 200 && !in.is_open(); ++tries) {
      in.open(tree);
      if (!in.is_open()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string first = listing();
  std::string welcome;
  for (const fakecloud::DemoFile& file : fakecloud::DemoFiles())
    if (file.path == u"/Documents/Welcome.txt") welcome = file.bytes;
  ASSERT_FALSE(welcome.empty());
  EXPECT_NE(first.find("/Documents/\n/Documents/Recipes/\n"), std::string::npos) << first;
  EXPECT_NE(first.find("/Documents/Welcome.txt\t" + std::to_string(welcome.size()) + "\t"), std::string::npos)
      << first;
  EXPECT_TRUE(std::regex_search(first, std::regex("\n/Documents/Welcome.txt\t\\d+\t[0-9a-f]{64}\n")))
      << first;
  EXPECT_EQ(first.find("undecryptable"), std::string::npos);
  EXPECT_EQ(listing(), first);
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitExit(), 0);
  std::remove(tree.c_str());
}

// How many lines of the log read `wanted`.
int CountLogLines(const std::string& log, const std::string& wanted) {
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line == wanted;
  return count;
}

// Re-reads the log after each change of it (blocking on inotify, a bounded number of times)
// until `count` lines read `wanted`; false when it never did.
bool WaitForLogLines(const std::string& log, const std::string& wanted, int count) {
  const int changes = inotify_init1(IN_CLOEXEC);
  if (changes < 0 || inotify_add_watch(changes, log.c_str(), IN_MODIFY) < 0) return false;
  bool found = false;
  for (int tries = 0; tries < 200 && !(found = CountLogLines(log, wanted) >= count); ++tries) {
    pollfd changed{changes, POLLIN, 0};
    std::array<char, 4096> events{};
    if (poll(&changed, 1, 100) > 0 && read(changes, events.data(), events.size()) < 0) break;
  }
  close(changes);
  return found;
}

// A held upload part or file download gets no answer while the program runs, and the program
// still stops at once.
TEST(FakeCloudProgramTest, AHeldRequestWaitsForTheStop) {
  const std::pair<std::string, std::string> holds[] = {{"--hold-upload-part", "upload/part"},
                                                       {"--hold-download", "download/begin"}};
  for (const auto& [option, operation] : holds) {
    SCOPED_TRACE(option);
    const std::string log = ::testing::TempDir() + "fakecloud-held.log";
    std::remove(log.c_str());
    ChildProgram program(KC_FAKECLOUD_PROGRAM, {option, "2", "--request-log", log});
    std::smatch match;
    const std::string ports = program.ReadLine();
    ASSERT_TRUE(std::regex_search(ports, match, std::regex(R"("morvane":(\d+))"))) << ports;
    const auto port = static_cast<unsigned short>(std::stoi(match[1]));
    const auto post = [port, &operation](boost::asio::ip::tcp::socket& socket) {
      socket.connect({boost::asio::ip::address_v4::loopback(), port});
      boost::asio::write(
          socket, boost::asio::buffer("POST /mv/" + operation + " HTTP/1.0\r\nContent-Length: 0\r\n\r\n"));
    };
    const auto answer = [](boost::asio::ip::tcp::socket& socket) {
      std::string text;
      boost::system::error_code error;
      boost::asio::read(socket, boost::asio::dynamic_buffer(text), error);
      return text;
    };
    boost::asio::io_context context;
    boost::asio::ip::tcp::socket first(context), held(context);
    post(first);
    EXPECT_EQ(answer(first).rfind("HTTP/1.1 401", 0), 0u);
    post(held);
    // The held request has reached the service once the log names it a second time.
    ASSERT_TRUE(WaitForLogLines(log, "morvane " + operation, 2)) << "the held request never reached the log";
    held.non_blocking(true);
    boost::system::error_code error;
    std::array<char, 1> byte{};
    held.read_some(boost::asio::buffer(byte), error);
    EXPECT_EQ(error, boost::asio::error::would_block) << "the held request was answered";
    held.non_blocking(false);
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.WaitExit(), 0);
    std::remove(log.c_str());
  }
}

// The resident size of a process in MiB, from its status file.
long ResidentMib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long kib = 0;
  for (std::string line; std::getline(status, line);)
    if (std::istringstream(line) >> key >> kib && key == "VmRSS:") return kib >> 10;
  return 0;
}

long AvailableMib() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key, unit;
  long kib = 0;
  while (meminfo >> key >> kib >> unit)
    if (key == "MemAvailable:") return kib >> 10;
  return 0;
}

TEST(FakeCloudProgramTest, AStopSignalEndsAReservationUnderWay) {
  const long reserve = std::min(AvailableMib() / 4, 1024L);
  ASSERT_GE(reserve, 256) << "too little memory available for this test";
  ChildProgram program(KC_FAKECLOUD_PROGRAM, {"--reserve-mib", std::to_string(reserve)});
  // Once memory grows the reservation is under way (the stop signals are blocked before it
  // starts). The program is frozen there, so the signal surely arrives before the reservation ends.
  for (int wait = 0; ResidentMib(program.pid()) < 32; ++wait) {
    ASSERT_LT(wait, 60000) << "the reservation never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(program.pid(), SIGSTOP);
  ASSERT_LT(ResidentMib(program.pid()), reserve) << "the reservation ended before it could be stopped";
  kill(program.pid(), SIGTERM);
  kill(program.pid(), SIGCONT);
  EXPECT_EQ(program.ReadRest(), "") << "the ports were printed: the reservation ran to its end";
  EXPECT_EQ(program.WaitExit(), 0);
}

}  // namespace
