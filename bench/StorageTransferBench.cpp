// Full-stack transfer benchmark, run by hand: uploads and downloads one file through Storage (the
// engine's storage backend: encryption into a temporary file, 64 KiB chunks through the client
// API library and the engine in this process, decryption beside the target) against
// kestrum-fakecloud on loopback. In the same run it makes the client API benchmark's bare calls
// and its plain loopback transfer, and prints MB/s for each, the Storage figures' ratios to both,
// and the process's peak resident memory, with the part of it the Storage transfers added.
//
//   kc_storage_transfer_bench [--mib N]
//
// --mib: the file's size (default 256).
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ApiTransfer.h"
#include "Crypt.h"
#include "OrvantaStorage.h"
#include "Server.h"
#include "Storage.h"
#include "TransferBenchSupport.h"
#include "UserDefaults.h"

namespace {

using namespace kc_bench;

void WriteLocalFile(const QString& path, uint64_t total) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) Fail("cannot write " + path.toStdString());
  std::string chunk(kc_demo::kChunkSize, '\0');
  for (uint64_t n = 0; n * kc_demo::kChunkSize < total; ++n) {
    kc_demo::FillChunk(chunk, n);
    const qint64 size = qint64(std::min<uint64_t>(kc_demo::kChunkSize, total - n * kc_demo::kChunkSize));
    if (file.write(chunk.data(), size) != size) Fail("cannot write " + path.toStdString());
  }
}

// Whether the file holds exactly the FillChunk chunks of `total` bytes.
bool HoldsChunks(const QString& path, uint64_t total) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || uint64_t(file.size()) != total) return false;
  std::string chunk(kc_demo::kChunkSize, '\0');
  for (uint64_t n = 0; n * kc_demo::kChunkSize < total; ++n) {
    kc_demo::FillChunk(chunk, n);
    const qint64 size = qint64(std::min<uint64_t>(kc_demo::kChunkSize, total - n * kc_demo::kChunkSize));
    if (file.read(size) != QByteArray::fromRawData(chunk.data(), size)) return false;
  }
  return true;
}

void Check(kc::Storage& storage, const char* step) {
  if (const std::optional<kc::Error> failure = storage.error())
    Fail(std::string(step) + ": " + failure->domain.toStdString() + " " + std::to_string(failure->code) +
         " " + failure->description.toStdString());
}

// Logs the account in at the fake's account web API and the engine's storage backend in.
void LogIn() {
  kc::Crypt::sharedInstance().loadWorkingKey(kc::UserDefaults::standardUserDefaults());
  kc::Server& server = kc::Server::sharedInstance();
  if (server.login(QString::fromLatin1(kLoginId), QString::fromLatin1(kPassword)) != kc::Server::kSuccess ||
      server.getStorageTicket() != kc::Server::kSuccess || server.getSecretKey() != kc::Server::kSuccess ||
      server.getContractInfo() != kc::Server::kSuccess)
    Fail("account login");
  kc::Storage::registerBackend(1, kc::OrvantaStorage::backend());
  if (const std::optional<kc::Error> failure = kc::Storage::login())
    Fail("storage login: " + failure->description.toStdString());
}

// The Storage upload and download; `peakBefore` receives the peak resident memory just before
// them (the process's libraries, the engine and the API calls made until then).
Timings MeasureStorage(const QString& folder, uint64_t total, long& peakBefore) {
  const QString upPath = folder + QStringLiteral("/up.bin");
  const QString downPath = folder + QStringLiteral("/down.bin");
  const QString cloudPath = QStringLiteral("/storage-bench.bin");
  WriteLocalFile(upPath, total);
  LogIn();

  Timings timings;
  quint64 stored = 0;
  const auto counted = [&stored](int type, const QString&, quint64 value) {
    if (type == kc::TransferType::kFinished) stored = value;
  };
  const QDateTime date = QDateTime::currentDateTime();
  peakBefore = PeakResidentKiB();
  Clock::time_point start = Clock::now();
  const std::shared_ptr<kc::Storage> up = kc::Storage::storage();
  up->uploadFileFromLocalPath(upPath, cloudPath, date, {}, counted);
  timings.upload = Seconds(start);
  Check(*up, "upload");

  start = Clock::now();
  const std::shared_ptr<kc::Storage> down = kc::Storage::storage();
  down->downloadFileFromCloudPath(cloudPath, downPath, date, stored, counted);
  timings.download = Seconds(start);
  Check(*down, "download");
  if (!HoldsChunks(downPath, total)) Fail("the downloaded file differs from the uploaded one");

  if (const std::optional<kc::Error> failure = kc::Storage::logout())
    Fail("storage logout: " + failure->description.toStdString());
  return timings;
}

void PrintRow(const char* direction, uint64_t total, double storageSeconds, double apiSeconds,
              double baselineSeconds, long peakKiB) {
  const double storage = MegabytesPerSecond(total, storageSeconds);
  const double api = MegabytesPerSecond(total, apiSeconds);
  const double baseline = MegabytesPerSecond(total, baselineSeconds);
  std::printf("%-9s %14.1f %10.1f %15.1f %12.3f %17.3f %14.1f\n", direction, storage, api, baseline,
              storage / api, storage / baseline, peakKiB / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const uint64_t mib = MebibytesArgument(argc, argv);
  if (mib == 0) Fail("usage: kc_storage_transfer_bench [--mib N]");
  const uint64_t total = mib << 20;

  // A private home: the engine's block cache, the logs, the settings, the temporary folder, the
  // local files and the Trash all go there.
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("kc-storage-bench-" + std::to_string(getpid()));
  for (const char* sub : {"data", "config", "cache", "tmp", "local"})
    std::filesystem::create_directories(home / sub);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("TMPDIR", (home / "tmp").c_str(), 1);
  setenv("KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR, 1);

  const Timings baseline = MeasureBaseline(total);
  FakeCloudProcess cloud({"--storage-type", "1"});
  setenv("KESTRUM_INFO_userSiteWebAPIURL", cloud.AccountUrl().c_str(), 1);
  const Timings api = MeasureApi(cloud, total);
  long peakBefore = 0;
  const Timings storage =
      MeasureStorage(QString::fromStdString((home / "local").string()), total, peakBefore);
  const long peak = PeakResidentKiB();
  std::filesystem::remove_all(home);

  std::printf(
      "file: %llu MiB; Storage: encrypted, 64 KiB chunks through libVentrixAPI and the engine to "
      "kestrum-fakecloud, temporary files included\n",
      static_cast<unsigned long long>(mib));
  std::printf("%-9s %14s %10s %15s %12s %17s %14s\n", "", "Storage MB/s", "API MB/s", "baseline MB/s",
              "ratio to API", "ratio to baseline", "peak RSS MiB");
  PrintRow("upload", total, storage.upload, api.upload, baseline.upload, peak);
  PrintRow("download", total, storage.download, api.download, baseline.download, peak);
  std::printf("peak RSS before the Storage transfers: %.1f MiB; growth during them: %.1f MiB\n",
              peakBefore / 1024.0, (peak - peakBefore) / 1024.0);
  return 0;
}
