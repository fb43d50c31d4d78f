// Transfer benchmark of the client API library, run by hand: uploads and downloads one file
// through the API calls (and so through the engine in this process) against kestrum-fakecloud on
// loopback, and moves the same bytes over a plain loopback TCP connection as the baseline. Prints
// MB/s for each direction, the ratio to the baseline and the peak resident memory.
//
//   kc_api_transfer_bench [--mib N]
//
// --mib: the file's size (default 256).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ApiTransfer.h"
#include "TransferBenchSupport.h"

namespace {

using namespace kc_bench;

void PrintRow(const char* direction, uint64_t total, double apiSeconds, double baselineSeconds,
              long peakKiB) {
  const double api = MegabytesPerSecond(total, apiSeconds);
  const double baseline = MegabytesPerSecond(total, baselineSeconds);
  std::printf("%-9s %12.1f %16.1f %10.3f %16.1f\n", direction, api, baseline, api / baseline,
              peakKiB / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mib = MebibytesArgument(argc, argv);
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
  const Timings api = MeasureApi(cloud.ServerInfo(), total);
  const long peak = PeakResidentKiB();
  std::filesystem::remove_all(home);

  std::printf("file: %llu MiB in %u-byte chunks, through libVentrixAPI and the engine to kestrum-fakecloud\n",
              static_cast<unsigned long long>(mib), kc_demo::kChunkSize);
  std::printf("%-9s %12s %16s %10s %16s\n", "", "API MB/s", "baseline MB/s", "ratio", "peak RSS MiB");
  PrintRow("upload", total, api.upload, baseline.upload, peak);
  PrintRow("download", total, api.download, baseline.download, peak);
  return 0;
}
