// Transfer benchmark of the client API library, run by hand: uploads and downloads one file
// through the API calls (and so through the engine in this process) against kestrum-fakecloud on
// loopback, and moves the same bytes over a plain loopback TCP connection as the baseline. Prints
// MB/s for each direction, the ratio to the baseline and the peak resident memory.
//
//   kc_api_transfer_bench [--mib N] [--steps]
//
// --mib: the file's size (default 256). --steps: also print each call and its result, for a
// demonstration of one transfer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "CMD5.h"
#include "Tokens.h"
#include "VentrixAPI.h"

namespace {

constexpr uint32_t kChunk = 65536;
constexpr uint32_t kAccountCode = 24680;
constexpr const char* kLoginId = "kcuser";
constexpr const char* kTicket = "TK-bench";

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double MegabytesPerSecond(uint64_t bytes, double seconds) { return bytes / 1e6 / seconds; }

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Chunk number n of the file: a fixed pattern stamped with n, so no copy of the file is kept.
void FillChunk(std::string& chunk, uint64_t n) {
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  std::memcpy(chunk.data(), &n, sizeof n);
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "kc_api_transfer_bench: %s\n", what.c_str());
  std::exit(1);
}

// kestrum-fakecloud as a child process, on ports the kernel picks.
class FakeCloudProcess {
 public:
  FakeCloudProcess() {
    int out[2];
    if (pipe(out) != 0) Fail("pipe");
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl(KC_FAKECLOUD_PROGRAM, KC_FAKECLOUD_PROGRAM, "--ticket", kTicket, "--account-code",
            std::to_string(kAccountCode).c_str(), "--login-id", kLoginId, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    m_udm = PortOf(line, "\"udm\":");
    m_ufr = PortOf(line, "\"ufr\":");
    if (m_udm == 0 || m_ufr == 0) Fail("kestrum-fakecloud did not start: " + line);
  }
  ~FakeCloudProcess() {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }

  // The server list of the login: file-open server, then metadata server.
  std::string ServerInfo() const {
    return "127.0.0.1|" + std::to_string(m_ufr) + "|127.0.0.1|" + std::to_string(m_udm);
  }

 private:
  static int PortOf(const std::string& json, const std::string& key) {
    const std::size_t at = json.find(key);
    return at == std::string::npos ? 0 : std::atoi(json.c_str() + at + key.size());
  }

  pid_t m_pid = -1;
  int m_udm = 0;
  int m_ufr = 0;
};

// The plain loopback baseline: the bytes written in 64 KiB pieces one way, then back.
struct Baseline {
  double upload = 0;
  double download = 0;
};

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) Fail("baseline send");
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
}

void ReadAll(int fd, std::string& buffer, uint64_t total) {
  for (uint64_t got = 0; got < total;) {
    const ssize_t count = recv(fd, buffer.data(), buffer.size(), 0);
    if (count <= 0) Fail("baseline recv");
    got += static_cast<uint64_t>(count);
  }
}

Baseline MeasureBaseline(uint64_t total) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    Fail("baseline listener");

  std::thread server([&] {
    const int peer = accept(listener, nullptr, nullptr);
    std::string buffer(kChunk, '\0');
    ReadAll(peer, buffer, total);
    char go;
    if (recv(peer, &go, 1, 0) != 1) Fail("baseline turn");
    std::string chunk(kChunk, '\0');
    for (uint64_t n = 0; n * kChunk < total; ++n) {
      FillChunk(chunk, n);
      WriteAll(peer, chunk.data(), std::min<uint64_t>(kChunk, total - n * kChunk));
    }
    close(peer);
  });

  const int client = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("baseline connect");
  Baseline result;
  std::string chunk(kChunk, '\0');
  Clock::time_point start = Clock::now();
  for (uint64_t n = 0; n * kChunk < total; ++n) {
    FillChunk(chunk, n);
    WriteAll(client, chunk.data(), std::min<uint64_t>(kChunk, total - n * kChunk));
  }
  result.upload = Seconds(start);
  WriteAll(client, "g", 1);
  start = Clock::now();
  ReadAll(client, chunk, total);
  result.download = Seconds(start);
  close(client);
  server.join();
  close(listener);
  return result;
}

// The calls as the storage backend makes them, each signed over the token, the account code and
// its printed fields (and, for a write, the data).
class ApiSession {
 public:
  ApiSession() : m_snack(fakecloud::MakeSnack({kLoginId, 1, 2, kAccountCode})) {}

  std::string Sign(const std::string& fields, const char* data = nullptr, int length = 0) const {
    const std::string text = m_snack + std::to_string(kAccountCode) + fields;
    char digest[CMD5::kHexDigestSize];
    CMD5().Encrypt(text.c_str(), data, length, digest);
    return digest;
  }
  const char* snack() const { return m_snack.c_str(); }

  // Stops the program on a failed call; with steps on, prints the call first.
  static void Check(int ret, const char* call, const std::string& detail = "") {
    if (s_steps) std::printf("%-18s ret=%d%s\n", call, ret, detail.c_str());
    if (ret != 0) Fail(std::string(call) + " returned " + std::to_string(ret));
  }
  static bool s_steps;

 private:
  std::string m_snack;
};

bool ApiSession::s_steps = false;

std::string Num(unsigned long long value) { return std::to_string(value); }

}  // namespace

int main(int argc, char** argv) {
  uint64_t mib = 256;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--mib") == 0 && i + 1 < argc) {
      mib = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--steps") == 0) {
      ApiSession::s_steps = true;
    } else {
      mib = 0;
    }
  }
  if (mib == 0) Fail("usage: kc_api_transfer_bench [--mib N] [--steps]");
  const uint64_t total = mib << 20;

  // The engine's block cache and both libraries' logs go to a folder of their own.
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("kc-api-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home / "data");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

  const Baseline baseline = MeasureBaseline(total);
  FakeCloudProcess cloud;
  ApiSession api;
  if (ApiSession::s_steps) std::printf("kestrum-fakecloud started; servers %s\n", cloud.ServerInfo().c_str());

  const std::string servers = cloud.ServerInfo();
  API_PKT_NEGOTI_RES_DATA login{};
  ApiSession::Check(
      API_ServiceLogin(api.snack(), api.Sign(kTicket + servers).c_str(), kTicket, servers.c_str(), &login),
      "API_ServiceLogin");
  const std::u16string name = u"bench.bin";
  API_PKT_FILINS_RES_DATA inserted{};
  ApiSession::Check(API_FileInsert(api.snack(), api.Sign(Num(login.p_no) + "bench.bin" + "2").c_str(),
                                   login.p_no, name.c_str(), 2, &inserted),
                    "API_FileInsert");
  const uint64_t file = inserted.item.usr_fileno;

  std::string chunk(kChunk, '\0');
  Clock::time_point start = Clock::now();
  API_PKT_FILOPN_RES_DATA opened{};
  ApiSession::Check(
      API_FileOpen(api.snack(), api.Sign(Num(file) + "1" + Num(total)).c_str(), file, 1, total, &opened),
      "API_FileOpen");
  for (uint64_t n = 0, pos = 0; pos < total; ++n, pos += kChunk) {
    const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(kChunk, total - pos));
    FillChunk(chunk, n);
    API_PKT_FILWRI_RES_DATA written{};
    const std::string auth = api.Sign(Num(file) + Num(pos) + Num(size), chunk.data(), static_cast<int>(size));
    ApiSession::Check(API_FileWrite(api.snack(), auth.c_str(), file, static_cast<int64_t>(pos), size,
                                    reinterpret_cast<const unsigned char*>(chunk.data()), &written),
                      "API_FileWrite");
  }
  API_PKT_FILCLS_RES_DATA closed{};
  ApiSession::Check(API_FileClose(api.snack(), api.Sign(Num(file) + "1").c_str(), file, 1, &closed),
                    "API_FileClose");
  const double upload = Seconds(start);
  if (ApiSession::s_steps)
    std::printf("uploaded %llu bytes in %llu signed writes\n", static_cast<unsigned long long>(total),
                static_cast<unsigned long long>((total + kChunk - 1) / kChunk));
  const long uploadPeak = PeakResidentKiB();

  auto block = std::make_unique<API_PKT_FILRED_RES_DATA>();
  start = Clock::now();
  ApiSession::Check(API_FileOpen(api.snack(), api.Sign(Num(file) + "0" + "0").c_str(), file, 0, 0, &opened),
                    "API_FileOpen");
  for (uint64_t n = 0, pos = 0; pos < total; ++n, pos += kChunk) {
    const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(kChunk, total - pos));
    ApiSession::Check(API_FileRead(api.snack(), api.Sign(Num(file) + Num(pos) + Num(kChunk)).c_str(), file,
                                   static_cast<int64_t>(pos), kChunk, block.get()),
                      "API_FileRead");
    FillChunk(chunk, n);
    if (block->data_size != size || std::memcmp(block->data, chunk.data(), size) != 0)
      Fail("downloaded bytes differ at " + Num(pos));
  }
  ApiSession::Check(API_FileClose(api.snack(), api.Sign(Num(file) + "0").c_str(), file, 0, &closed),
                    "API_FileClose");
  const double download = Seconds(start);
  if (ApiSession::s_steps)
    std::printf("downloaded %llu bytes, identical to those uploaded\n",
                static_cast<unsigned long long>(total));
  const long downloadPeak = PeakResidentKiB();

  API_PKT_LOGOUT_RES_DATA loggedOut{};
  ApiSession::Check(API_ServiceLogout(api.snack(), api.Sign(kTicket).c_str(), kTicket, &loggedOut),
                    "API_ServiceLogout", " (the engine stopped)");
  std::filesystem::remove_all(home);

  const double baseUp = MegabytesPerSecond(total, baseline.upload);
  const double baseDown = MegabytesPerSecond(total, baseline.download);
  const double apiUp = MegabytesPerSecond(total, upload);
  const double apiDown = MegabytesPerSecond(total, download);
  std::printf("file: %llu MiB in %u-byte chunks, through libVentrixAPI and the engine to kestrum-fakecloud\n",
              static_cast<unsigned long long>(mib), kChunk);
  std::printf("%-9s %12s %16s %10s %16s\n", "", "API MB/s", "baseline MB/s", "ratio", "peak RSS MiB");
  std::printf("%-9s %12.1f %16.1f %10.3f %16.1f\n", "upload", apiUp, baseUp, apiUp / baseUp,
              uploadPeak / 1024.0);
  std::printf("%-9s %12.1f %16.1f %10.3f %16.1f\n", "download", apiDown, baseDown, apiDown / baseDown,
              downloadPeak / 1024.0);
  return 0;
}
