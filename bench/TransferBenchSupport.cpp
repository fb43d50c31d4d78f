#include "TransferBenchSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ApiTransfer.h"

namespace kc_bench {
namespace {

using kc_demo::FillChunk;
using kc_demo::kChunkSize;

int PortOf(const std::string& json, const std::string& key) {
  const std::size_t at = json.find(key);
  return at == std::string::npos ? 0 : std::atoi(json.c_str() + at + key.size());
}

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

}  // namespace

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double MegabytesPerSecond(uint64_t bytes, double seconds) { return bytes / 1e6 / seconds; }

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

FakeCloudProcess::FakeCloudProcess(const std::vector<std::string>& extraArguments) {
  std::vector<std::string> arguments = {
      KC_FAKECLOUD_PROGRAM, "--ticket", kTicket,      "--account-code", std::to_string(kAccountCode),
      "--login-id",         kLoginId,   "--password", kPassword};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) Fail("pipe");
  m_pid = fork();
  if (m_pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv(KC_FAKECLOUD_PROGRAM, argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  m_udm = PortOf(line, "\"udm\":");
  m_ufr = PortOf(line, "\"ufr\":");
  m_account = PortOf(line, "\"account\":");
  if (m_udm == 0 || m_ufr == 0 || m_account == 0) Fail("kestrum-fakecloud did not start: " + line);
}

FakeCloudProcess::~FakeCloudProcess() {
  kill(m_pid, SIGTERM);
  waitpid(m_pid, nullptr, 0);
}

std::string FakeCloudProcess::ServerInfo() const {
  return "127.0.0.1|" + std::to_string(m_ufr) + "|127.0.0.1|" + std::to_string(m_udm);
}

std::string FakeCloudProcess::AccountUrl() const { return "http://127.0.0.1:" + std::to_string(m_account); }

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

Timings MeasureApi(const std::string& serverInfo, uint64_t total) {
  kc_demo::ApiTransfer transfer(kLoginId, kAccountCode);
  if (!transfer.Login(kTicket, serverInfo)) Fail(transfer.Error());
  Timings api;
  uint64_t file = 0;
  Clock::time_point start = Clock::now();
  if (!transfer.Upload(u"bench.bin", total, file)) Fail(transfer.Error());
  api.upload = Seconds(start);
  start = Clock::now();
  if (!transfer.Download(file, total)) Fail(transfer.Error());
  api.download = Seconds(start);
  if (!transfer.Logout(kTicket)) Fail(transfer.Error());
  return api;
}

uint64_t MebibytesArgument(int argc, char** argv) {
  if (argc == 1) return 256;
  if (argc == 3 && std::strcmp(argv[1], "--mib") == 0) return std::strtoull(argv[2], nullptr, 10);
  return 0;
}

}  // namespace kc_bench
