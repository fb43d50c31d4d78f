/*
 * Times bulk transfers on this machine, through the client API against a child server process and
 * over bare loopback sockets as a yardstick. MeasureApi needs a live FakeCloudProcess, whose
 * constructor reads the server's ports from its first output line and whose ServerInfo() passes
 * them on. The socket baselines each build a LoopbackPair, whose thread runs the mirror image of
 * the client's loop. Both sides must therefore agree on the byte count of each step, or one of
 * them blocks in recv. Failed transfers end the process through Fail, so the measuring code has no
 * recovery paths.
 */
#include "TransferBenchSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "ApiTransfer.h"

namespace kc_bench {
namespace {

using kc_demo::FillChunk;
using kc_demo::kChunkSize;

// Looks for the key text and lets atoi read the digits that follow, so the key "udm": in a line
// with "udm":4000,"ufr":4001 gives 4000. A missing key gives 0, which the constructor treats as a
// failed start.
int PortOf(const std::string& json, const std::string& key) {
  const std::size_t at = json.find(key);
  return at == std::string::npos ? 0 : std::atoi(json.c_str() + at + key.size());
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // send may take just part of the data, hence the loop. Without MSG_NOSIGNAL a peer that has
    // closed would kill the process by SIGPIPE before Fail could print a reason.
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
    // The last chunk is cut to what is left: with 65536-byte chunks, a total of 100000 goes out as
    // 65536 and then 34464 bytes.
    WriteAll(fd, chunk.data(), std::min<uint64_t>(kChunkSize, total - n * kChunkSize));
  }
}

void ReadExactly(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t count = recv(fd, data, size, 0);
    // A count of 0 means the peer closed in the middle of a message, which is as fatal here as an
    // error.
    if (count <= 0) Fail("baseline recv");
    data += count;
    size -= static_cast<std::size_t>(count);
  }
}

// Drops what it reads into one reused buffer, so memory stays at a single chunk whatever the
// total.
void ReadAll(int fd, uint64_t total) {
  std::string buffer(kChunkSize, '\0');
  for (uint64_t got = 0; got < total;) {
    // Never past the total: the byte after it belongs to the next step.
    const ssize_t count = recv(fd, buffer.data(), std::min<uint64_t>(buffer.size(), total - got), 0);
    if (count <= 0) Fail("baseline recv");
    got += static_cast<uint64_t>(count);
  }
}

}  // namespace

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts in millions of bytes, not MiB: 256 MiB in 2 s is 268435456 / 1e6 / 2, about 134.2.
double MegabytesPerSecond(uint64_t bytes, double seconds) { return bytes / 1e6 / seconds; }

// VmHWM, not getrusage(): a process started by fork() and exec() counts in ru_maxrss whatever its
// parent held resident when it forked.
long PeakResidentKiB() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  long peak = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) break;
  std::fclose(status);
  return peak;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

// Starts the child, then blocks until it has printed one line or closed its output.
FakeCloudProcess::FakeCloudProcess(const std::vector<std::string>& extraArguments) {
  std::vector<std::string> arguments = {
      KC_FAKECLOUD_PROGRAM, "--ticket", kTicket,      "--account-code", std::to_string(kAccountCode),
      "--login-id",         kLoginId,   "--password", kPassword};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  std::vector<char*> argv;
  // argv points into the strings of `arguments`, so that vector must stay unchanged from here
  // until the exec.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The fake keeps every stored file in memory. Backed by huge pages, its store does not fault
  // in each 4 KiB page of a 64 KiB write, a cost of the fake that would otherwise stand in the
  // transfer figures as if it were the engine's.
  std::string tunables = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.trim_threshold=1073741824";
  // An inherited GLIBC_TUNABLES is left out so that the child sees one definition, the one above.
  // Building the list before the fork leaves the child with nothing but system calls to make
  // before its exec.
  std::vector<char*> envp;
  for (char** variable = environ; *variable; ++variable)
    if (std::strncmp(*variable, "GLIBC_TUNABLES=", 15) != 0) envp.push_back(*variable);
  envp.push_back(tunables.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) Fail("pipe");
  m_pid = fork();
  if (m_pid == 0) {
    // Has the kernel end the child when its parent goes. The destructor alone would not do: Fail
    // leaves through exit(), which does not destroy local objects.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execve(KC_FAKECLOUD_PROGRAM, argv.data(), envp.data());
    // Reached when execve fails. _exit, unlike exit, does not flush the stdio buffers copied from
    // the parent a second time.
    _exit(127);
  }
  // While the parent held this write end open, the read loop below would never see end of file
  // from a child that died before its newline.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  m_udm = PortOf(line, "\"udm\":");
  m_ufr = PortOf(line, "\"ufr\":");
  m_account = PortOf(line, "\"account\":");
  // A failed fork or exec ends here too: the pipe closes with nothing written, the line is empty
  // and the ports are 0.
  if (m_udm == 0 || m_ufr == 0 || m_account == 0) Fail("kestrum-fakecloud did not start: " + line);
}

FakeCloudProcess::~FakeCloudProcess() {
  kill(m_pid, SIGTERM);
  // Reaps the child, so that it leaves no zombie and is gone when the destructor returns.
  waitpid(m_pid, nullptr, 0);
}

std::string FakeCloudProcess::ServerInfo() const {
  return "127.0.0.1|" + std::to_string(m_ufr) + "|127.0.0.1|" + std::to_string(m_udm);
}

std::string FakeCloudProcess::AccountUrl() const { return "http://127.0.0.1:" + std::to_string(m_account); }

namespace {

// A loopback listener on a port the kernel picks, a server thread that serves its one
// connection, and the client's end of that connection.
class LoopbackPair {
 public:
  explicit LoopbackPair(std::function<void(int peer)> serve) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which makes bind pick a free one. getsockname then writes the chosen port
    // back into `address` for the connect below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 1) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      Fail("baseline listener");
    // The socket is already listening, so the connect below can complete from the backlog even
    // before this thread reaches accept.
    m_server = std::thread([this, serve] {
      const int peer = accept(m_listener, nullptr, nullptr);
      NoDelay(peer);
      serve(peer);
      close(peer);
    });
    m_client = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(m_client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      Fail("baseline connect");
    NoDelay(m_client);
  }
  ~LoopbackPair() {
    // Closing the client first lets a server still waiting for data see the end of the connection.
    // The listener goes after the join because the thread uses it in accept.
    close(m_client);
    m_server.join();
    close(m_listener);
  }
  int client() const { return m_client; }

 private:
  static void NoDelay(int fd) {
    // With Nagle's algorithm on, a small message could be held back until earlier data is
    // acknowledged, and the round trips would measure that wait.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  int m_listener = -1;
  int m_client = -1;
  std::thread m_server;
};

// Size of the header in front of a chunk, and of a whole message that carries no chunk.
constexpr std::size_t kSmallMessage = 16;

}  // namespace

Timings MeasureStream(uint64_t total) {
  Timings result;
  LoopbackPair pair([total](int peer) {
    ReadAll(peer, total);
    // This one byte keeps the server from sending until the client has stopped its upload clock;
    // otherwise the download would start early.
    char go;
    if (recv(peer, &go, 1, 0) != 1) Fail("baseline turn");
    WriteChunks(peer, total);
  });
  Clock::time_point start = Clock::now();
  WriteChunks(pair.client(), total);
  // The clock stops once the kernel has taken the last bytes, which may be before the server has
  // read them.
  result.upload = Seconds(start);
  WriteAll(pair.client(), "g", 1);
  start = Clock::now();
  ReadAll(pair.client(), total);
  result.download = Seconds(start);
  return result;
}

Timings MeasureOneInFlight(uint64_t total) {
  // Rounds up, and messages are full size: with 65536-byte chunks, a total of 65537 moves two
  // whole chunks.
  const uint64_t chunks = (total + kChunkSize - 1) / kChunkSize;
  Timings result;
  LoopbackPair pair([chunks](int peer) {
    std::string message(kSmallMessage + kChunkSize, '\0');
    for (uint64_t n = 0; n < chunks; ++n) {  // uploads: header and chunk in, a small reply out
      ReadExactly(peer, message.data(), message.size());
      WriteAll(peer, message.data(), kSmallMessage);
    }
    for (uint64_t n = 0; n < chunks; ++n) {  // downloads: a small request in, header and chunk out
      ReadExactly(peer, message.data(), kSmallMessage);
      FillChunk(message, n);
      WriteAll(peer, message.data(), message.size());
    }
  });
  std::string message(kSmallMessage + kChunkSize, '\0');
  std::string chunk(kChunkSize, '\0');
  Clock::time_point start = Clock::now();
  for (uint64_t n = 0; n < chunks; ++n) {
    FillChunk(chunk, n);
    std::memcpy(message.data() + kSmallMessage, chunk.data(), chunk.size());
    WriteAll(pair.client(), message.data(), message.size());
    // Waiting for the reply before the next send is what holds this to one request in flight.
    ReadExactly(pair.client(), message.data(), kSmallMessage);
  }
  result.upload = Seconds(start);
  start = Clock::now();
  for (uint64_t n = 0; n < chunks; ++n) {
    WriteAll(pair.client(), message.data(), kSmallMessage);
    ReadExactly(pair.client(), message.data(), message.size());
  }
  result.download = Seconds(start);
  return result;
}

double MeasureUploadWindow(uint64_t total, unsigned int window) {
  const uint64_t chunks = (total + kChunkSize - 1) / kChunkSize;
  LoopbackPair pair([chunks](int peer) {
    std::string message(kSmallMessage + kChunkSize, '\0');
    for (uint64_t n = 0; n < chunks; ++n) {
      ReadExactly(peer, message.data(), message.size());
      WriteAll(peer, message.data(), kSmallMessage);
    }
  });
  std::string message(kSmallMessage + kChunkSize, '\0');
  std::string chunk(kChunkSize, '\0');
  char reply[kSmallMessage];
  uint64_t answered = 0;
  const Clock::time_point start = Clock::now();
  for (uint64_t n = 0; n < chunks; ++n) {
    // With a window of 4, chunks 0 to 3 go out at once; at n = 4, 4 - 0 equals the window, so one
    // reply is read first. The window must be at least 1, as 0 would wait for a reply before
    // anything was sent.
    if (n - answered == window) {
      ReadExactly(pair.client(), reply, sizeof reply);
      ++answered;
    }
    FillChunk(chunk, n);
    std::memcpy(message.data() + kSmallMessage, chunk.data(), chunk.size());
    WriteAll(pair.client(), message.data(), message.size());
  }
  // Collects the replies still due, so the time covers the last chunk's answer too.
  for (; answered < chunks; ++answered) ReadExactly(pair.client(), reply, sizeof reply);
  return Seconds(start);
}

Timings MeasureApi(const std::string& serverInfo, uint64_t total) {
  kc_demo::ApiTransfer transfer(kLoginId, kAccountCode);
  if (!transfer.Login(kTicket, serverInfo)) Fail(transfer.Error());
  Timings api;
  uint64_t file = 0;
  // Login and Logout stay outside the two timed spans. Upload sets `file`, which Download then
  // needs.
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
  // Text without a number makes strtoull return 0, so callers can test one value for both a bad
  // option and a bad size.
  if (argc == 3 && std::strcmp(argv[1], "--mib") == 0) return std::strtoull(argv[2], nullptr, 10);
  return 0;
}

}  // namespace kc_bench
