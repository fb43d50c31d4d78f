// Transfer benchmark of the client API library, run by hand: uploads and downloads one file
// through the API calls (and so through the engine in this process) against kestrum-fakecloud on
// loopback. In the same run it moves the same bytes over a plain loopback TCP connection twice:
// with one 64 KiB request (upload) or reply (download) in flight at a time, the best the API's
// one-call-at-a-time design can reach, and as one plain stream. Prints MB/s for each, the API's
// ratios to both and the peak resident memory; then the engine's own MD5 and CRC-32 against
// OpenSSL's MD5 and zlib's CRC-32 on the same 64 KiB chunks, and the engine's two digests of a
// chunk behind two texts in one pass against two OpenSSL digests; last, how long waking a
// waiting thread takes after a short and after a long wait.
//
//   kc_api_transfer_bench [--mib N]
//
// --mib: the file's size (default 256).
#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ApiTransfer.h"
#include "CMD5.h"
#include "CUtility.h"
#include "TransferBenchSupport.h"

namespace {

using namespace kc_bench;

void PrintRow(const char* direction, uint64_t total, double apiSeconds, double oneInFlightSeconds,
              double streamSeconds, long peakKiB) {
  const double api = MegabytesPerSecond(total, apiSeconds);
  const double oneInFlight = MegabytesPerSecond(total, oneInFlightSeconds);
  const double stream = MegabytesPerSecond(total, streamSeconds);
  std::printf("%-9s %10.1f %15.1f %12.1f %15.3f %12.3f %14.1f\n", direction, api, oneInFlight, stream,
              api / oneInFlight, api / stream, peakKiB / 1024.0);
}

// MB/s of digest over `total` bytes in 64 KiB chunks.
template <typename Digest>
double DigestRate(uint64_t total, Digest digest) {
  std::string chunk(kc_demo::kChunkSize, '\0');
  kc_demo::FillChunk(chunk, 1);
  unsigned int sink = 0;
  const Clock::time_point start = Clock::now();
  for (uint64_t done = 0; done < total; done += chunk.size()) sink += digest(chunk);
  const double rate = MegabytesPerSecond(total, Seconds(start));
  if (sink == 1) std::printf(" ");  // keeps the work from being optimised away
  return rate;
}

// OpenSSL's MD5 of the text followed by the chunk, on a context the caller reuses.
unsigned int OpensslMd5(EVP_MD_CTX* context, const char* text, const std::string& chunk) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  EVP_DigestUpdate(context, text, std::strlen(text));
  EVP_DigestUpdate(context, chunk.data(), chunk.size());
  EVP_DigestFinal_ex(context, digest, nullptr);
  return digest[0];
}

void PrintDigests(uint64_t total) {
  const auto bytes = [](const std::string& chunk) {
    return reinterpret_cast<const unsigned char*>(chunk.data());
  };
  // Two signature texts of different lengths in front of the same chunk, as the engine checks a
  // written chunk's request and signs it for the storage server.
  const char* requestText = "kc-bench-login-token-0123456789-1024-7-0-65536";
  const char* storageText = "kc-bench-block-ticket-42-65536";
  EVP_MD_CTX* context = EVP_MD_CTX_new();

  const double engineMd5 = DigestRate(total, [](const std::string& chunk) {
    char hex[CMD5::kHexDigestSize];
    CMD5().Encrypt(chunk.data(), static_cast<int>(chunk.size()), hex);
    return static_cast<unsigned int>(hex[0]);
  });
  const double opensslMd5 =
      DigestRate(total, [&](const std::string& chunk) { return OpensslMd5(context, "", chunk); });
  const double enginePair = DigestRate(total, [&](const std::string& chunk) {
    char hexA[CMD5::kHexDigestSize], hexB[CMD5::kHexDigestSize];
    CMD5::EncryptPair(requestText, storageText, chunk.data(), static_cast<int>(chunk.size()), hexA, hexB);
    return static_cast<unsigned int>(hexA[0] + hexB[0]);
  });
  const double opensslPair = DigestRate(total, [&](const std::string& chunk) {
    return OpensslMd5(context, requestText, chunk) + OpensslMd5(context, storageText, chunk);
  });
  const double engineCrc = DigestRate(total, [&](const std::string& chunk) {
    return CUtility::GetCRCValue(bytes(chunk), static_cast<int>(chunk.size()));
  });
  const double zlibCrc = DigestRate(total, [&](const std::string& chunk) {
    return static_cast<unsigned int>(crc32(0, bytes(chunk), static_cast<uInt>(chunk.size())));
  });
  EVP_MD_CTX_free(context);
  std::printf("%-9s %10s %15s\n", "digest", "engine MB/s", "reference MB/s");
  std::printf("%-9s %10.1f %15.1f\n", "md5", engineMd5, opensslMd5);
  std::printf("%-9s %10.1f %15.1f\n", "md5 pair", enginePair, opensslPair);
  std::printf("%-9s %10.1f %15.1f\n", "crc32", engineCrc, zlibCrc);
}

// The median time from waking a thread that waits on a condition variable to that thread
// running, after it has waited `idle` with nothing else to do.
double WakeMicroseconds(std::chrono::microseconds idle) {
  constexpr int kWakes = 400;
  std::mutex mutex;
  std::condition_variable changed;
  int wakes = 0;
  Clock::time_point woken;
  std::vector<double> latencies;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (int seen = 0; seen < kWakes; ++seen) {
      changed.wait(lock, [&] { return wakes > seen; });
      latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - woken).count());
    }
  });
  for (int n = 0; n < kWakes; ++n) {
    for (const Clock::time_point until = Clock::now() + idle; Clock::now() < until;) {
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++wakes;
      woken = Clock::now();
    }
    changed.notify_one();
    // The next wake only once this one has been seen, so that each waits the full idle time.
    for (;;) {
      std::lock_guard<std::mutex> lock(mutex);
      if (latencies.size() == static_cast<std::size_t>(n + 1)) break;
    }
  }
  waiter.join();
  std::nth_element(latencies.begin(), latencies.begin() + kWakes / 2, latencies.end());
  return latencies[kWakes / 2];
}

// What one thread hand-off costs on this machine: every step of the API's chain hands its work
// to a thread that has waited for most of a chunk's time.
void PrintHandOffs() {
  std::printf("%-9s %18s %19s\n", "hand-off", "after 50 us idle", "after 400 us idle");
  std::printf("%-9s %18.1f %19.1f\n", "wake us", WakeMicroseconds(std::chrono::microseconds(50)),
              WakeMicroseconds(std::chrono::microseconds(400)));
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

  const Timings oneInFlight = MeasureOneInFlight(total);
  const Timings stream = MeasureStream(total);
  // The fake touches the memory the file will take before the clock runs.
  FakeCloudProcess cloud({"--reserve-mib", std::to_string(mib + 8)});
  const Timings api = MeasureApi(cloud.ServerInfo(), total);
  const long peak = PeakResidentKiB();
  std::filesystem::remove_all(home);

  std::printf("file: %llu MiB in %u-byte chunks, through libVentrixAPI and the engine to kestrum-fakecloud\n",
              static_cast<unsigned long long>(mib), kc_demo::kChunkSize);
  std::printf("%-9s %10s %15s %12s %15s %12s %14s\n", "", "API MB/s", "1-in-flight MB/s", "stream MB/s",
              "API/1-in-flight", "API/stream", "peak RSS MiB");
  PrintRow("upload", total, api.upload, oneInFlight.upload, stream.upload, peak);
  PrintRow("download", total, api.download, oneInFlight.download, stream.download, peak);
  PrintDigests(total);
  PrintHandOffs();
  return 0;
}
