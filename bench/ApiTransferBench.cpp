// Transfer benchmark of the client API library, run by hand: uploads and downloads one file
// through the API calls (and so through the engine in this process) against kestrum-fakecloud on
// loopback, and moves the same bytes over a plain loopback TCP connection as the baseline. Prints
// MB/s for each direction, the ratio to the baseline and the peak resident memory.
//
//   kc_api_transfer_bench [--mib N]
//
// --mib: the file's size (default 256).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "ApiTransfer.h"

namespace {

using kc_demo::FillChunk;
using kc_demo::kChunkSize;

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

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "kc_api_transfer_bench: %s\n", what.c_str());
  std::exit(1);
}

// kestrum-fakecloud as a child process, on ports the kernel picks. It ends with this process,
// however this one ends.
class FakeCloudProcess {
 public:
  FakeCloudProcess() {
    int out[2];
    if (pipe(out) != 0) Fail("pipe");
    m_pid = fork();
    if (m_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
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
struct Timings {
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

void WriteChunks(int fd, uint64_t total) {
  std::string chunk(kChunkSize, '\0');
  for (uint64_t n = 0; n * kChunkSize < total; ++n) {
    FillChunk(chunk, n);
    WriteAll(fd, chunk.data(), std::min<uint64_t>(kChunkSize, total - n * kChunkSize));
  }
}

void ReadAll(int fd, uint64_t total) {
  std::string buffer(kChunkSize, '\0');
  for (uint64_t got = 0; got < total;) {
    const ssize_t count = recv(fd, buffer.data(), buffer.size(), 0);
    if (count <= 0) Fail("baseline recv");
    got += static_cast<uint64_t>(count);
  }
}

Timings MeasureBaseline(uint64_t total) {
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
    ReadAll(peer, total);
    char go;
    if (recv(peer, &go, 1, 0) != 1) Fail("baseline turn");
    WriteChunks(peer, total);
    close(peer);
  });

  const int client = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Fail("baseline connect");
  Timings result;
  Clock::time_point start = Clock::now();
  WriteChunks(client, total);
  result.upload = Seconds(start);
  WriteAll(client, "g", 1);
  start = Clock::now();
  ReadAll(client, total);
  result.download = Seconds(start);
  close(client);
  server.join();
  close(listener);
  return result;
}

void PrintRow(const char* direction, uint64_t total, double apiSeconds, double baselineSeconds,
              long peakKiB) {
  const double api = MegabytesPerSecond(total, apiSeconds);
  const double baseline = MegabytesPerSecond(total, baselineSeconds);
  std::printf("%-9s %12.1f %16.1f %10.3f %16.1f\n", direction, api, baseline, api / baseline,
              peakKiB / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t mib = 256;
  if (argc == 3 && std::strcmp(argv[1], "--mib") == 0) {
    mib = std::strtoull(argv[2], nullptr, 10);
  } else if (argc != 1) {
    mib = 0;
  }
  if (mib == 0) Fail("usage: kc_api_transfer_bench [--mib N]");
  const uint64_t total = mib << 20;

  // The engine's block cache and both libraries' logs go to a folder of their own.
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("kc-api-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home / "data");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

  const Timings baseline = MeasureBaseline(total);
  FakeCloudProcess cloud;
  kc_demo::ApiTransfer transfer(kLoginId, kAccountCode);
  if (!transfer.Login(kTicket, cloud.ServerInfo())) Fail(transfer.Error());

  Timings api;
  uint64_t file = 0;
  Clock::time_point start = Clock::now();
  if (!transfer.Upload(u"bench.bin", total, file)) Fail(transfer.Error());
  api.upload = Seconds(start);
  const long uploadPeak = PeakResidentKiB();

  start = Clock::now();
  if (!transfer.Download(file, total)) Fail(transfer.Error());
  api.download = Seconds(start);
  const long downloadPeak = PeakResidentKiB();

  if (!transfer.Logout(kTicket)) Fail(transfer.Error());
  std::filesystem::remove_all(home);

  std::printf("file: %llu MiB in %u-byte chunks, through libVentrixAPI and the engine to kestrum-fakecloud\n",
              static_cast<unsigned long long>(mib), kChunkSize);
  std::printf("%-9s %12s %16s %10s %16s\n", "", "API MB/s", "baseline MB/s", "ratio", "peak RSS MiB");
  PrintRow("upload", total, api.upload, baseline.upload, uploadPeak);
  PrintRow("download", total, api.download, baseline.download, downloadPeak);
  return 0;
}
