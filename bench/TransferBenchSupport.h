// What the transfer benchmarks share: kestrum-fakecloud as a child process, the plain loopback
// baselines (one request in flight, and a plain stream), the client API library's own upload and
// download, the clock and the peak resident memory. Run by hand; single-threaded callers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kc_bench {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kAccountCode = 24680;
constexpr const char* kLoginId = "kcuser";
constexpr const char* kPassword = "kcpass";
constexpr const char* kTicket = "TK-bench";

double Seconds(Clock::time_point start);
double MegabytesPerSecond(uint64_t bytes, double seconds);
// The peak resident memory of this process's own program (since its exec), in KiB.
long PeakResidentKiB();
// Prints "<program>: <what>" and ends the process with status 1.
[[noreturn]] void Fail(const std::string& what);

// kestrum-fakecloud on ports the kernel picks, with the bench account and any further arguments.
// It ends with this process, however this one ends.
class FakeCloudProcess {
 public:
  explicit FakeCloudProcess(const std::vector<std::string>& extraArguments = {});
  ~FakeCloudProcess();
  FakeCloudProcess(const FakeCloudProcess&) = delete;
  FakeCloudProcess& operator=(const FakeCloudProcess&) = delete;

  // The server list of the engine's login: file-open server, then metadata server.
  std::string ServerInfo() const;
  // The account web API's address.
  std::string AccountUrl() const;

 private:
  pid_t m_pid = -1;
  int m_udm = 0;
  int m_ufr = 0;
  int m_account = 0;
};

struct Timings {
  double upload = 0;
  double download = 0;
};

// Moves `total` bytes of FillChunk chunks over a plain loopback TCP connection one way, then
// back, as one stream each way.
Timings MeasureStream(uint64_t total);

// The best this design can reach: one request in flight at a time over a loopback TCP
// connection (no Nagle delay). Upload: each chunk goes out as a request of header and 64 KiB
// and waits for a 16-byte reply. Download: each chunk is asked for with a 16-byte request and
// comes back as a reply of header and 64 KiB.
Timings MeasureOneInFlight(uint64_t total);

// The upload's ceiling with the engine's write window: as MeasureOneInFlight's upload, but with up
// to `window` requests in flight, each reply letting the next request go.
double MeasureUploadWindow(uint64_t total, unsigned int window);

// Uploads `total` bytes to a new file of the root folder through the client API calls (and so
// the engine in this process), reads them back, and logs the engine out again. `serverInfo`:
// FakeCloudProcess::ServerInfo().
Timings MeasureApi(const std::string& serverInfo, uint64_t total);

// "--mib N" or nothing (256); 0 for anything else.
uint64_t MebibytesArgument(int argc, char** argv);

}  // namespace kc_bench
