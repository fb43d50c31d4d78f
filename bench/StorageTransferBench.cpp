// Full-stack transfer benchmark, run by hand: uploads and downloads one file through Storage (the
// engine's storage backend: each 64 KiB chunk encrypted as it is read, sent through the client
// API library and the engine in the same process, and decrypted as it arrives into the hidden
// file beside the target) against kestrum-fakecloud on loopback. In the same run it makes the
// client API benchmark's bare calls and its plain loopback transfer (one request in flight), and
// prints MB/s for each, the Storage figures' ratios to both, and peak resident memory.
//
// Each of the three phases runs in a fresh process of its own (this program again, with
// --phase), so that its peak resident memory is its own: the fake service is a further process,
// the Storage phase does not carry the API phase's heap, and each phase starts its engine with an
// empty block cache. A phase's peak is read from wait4() when it ends.
//
//   kc_storage_transfer_bench [--mib N]
//
// --mib: the file's size (default 256).
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ApiTransfer.h"
#include "Crypt.h"
#include "OrvantaStorage.h"
#include "Server.h"
#include "Storage.h"
#include "TestEnvironment.h"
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
  // On disk before the clock starts, so that writing back this setup file does not overlap the
  // transfers measured after it.
  if (!file.flush() || fsync(file.handle()) != 0) Fail("cannot write " + path.toStdString());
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
  if (server.login(QString::fromLatin1(kLoginId), QString::fromLatin1(kPassword)) ||
      server.getStorageTicket() || server.getSecretKey() || server.getContractInfo())
    Fail("account login");
  kc::Storage::registerBackend(1, kc::OrvantaStorage::backend());
  if (const std::optional<kc::Error> failure = kc::Storage::login())
    Fail("storage login: " + failure->description.toStdString());
}

// The Storage upload and download.
Timings MeasureStorage(const QString& folder, uint64_t total) {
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

// The phase's figures as the child prints them on its standard output.
void PrintTimings(const Timings& timings) { std::printf("%.9f %.9f\n", timings.upload, timings.download); }

struct Phase {
  Timings timings;
  long peakKiB = 0;
};

// Runs this program again as `--phase name` with the further arguments; its figures and its
// peak resident memory.
Phase RunPhase(const char* name, uint64_t mib, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> arguments = {"kc_storage_transfer_bench", "--mib", std::to_string(mib), "--phase",
                                        name};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) Fail("pipe");
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string printed;
  char buffer[256];
  for (ssize_t count; (count = read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, count);
  close(out[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail(std::string("the ") + name + " phase failed");
  Phase phase;
  phase.peakKiB = usage.ru_maxrss;
  if (std::sscanf(printed.c_str(), "%lf %lf", &phase.timings.upload, &phase.timings.download) != 2)
    Fail(std::string("the ") + name + " phase printed: " + printed);
  return phase;
}

// One phase, in the child process.
int RunPhaseHere(int argc, char** argv, uint64_t total) {
  const std::string name = argv[4];
  // Named apart (its threads inherit the name) for ps, top and perf.
  prctl(PR_SET_NAME, ("phase-" + name).c_str());
  if (name == "baseline") {
    PrintTimings(MeasureStream(total));
  } else if (name == "api" && argc == 6) {
    PrintTimings(MeasureApi(argv[5], total));
  } else if (name == "storage") {
    QCoreApplication application(argc, argv);
    const std::string local = std::string(std::getenv("HOME")) + "/local";
    PrintTimings(MeasureStorage(QString::fromStdString(local), total));
  } else {
    Fail("unknown phase " + name);
  }
  return 0;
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
  const bool phase = argc >= 5 && std::strcmp(argv[3], "--phase") == 0;
  const uint64_t mib = MebibytesArgument(phase ? 3 : argc, argv);
  if (mib == 0) Fail("usage: kc_storage_transfer_bench [--mib N]");
  const uint64_t total = mib << 20;
  if (phase) return RunPhaseHere(argc, argv, total);

  // A private home: the engine's block cache, the logs, the settings, the temporary folder, the
  // local files and the Trash all go there.
  const kc::testing::TempHome home;
  std::filesystem::create_directories(home.path() / "local");
  setenv("KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR, 1);

  const Phase baseline = RunPhase("baseline", mib);
  // Both phases' files stay stored: memory for them is touched before the clock starts, so that
  // the fake's first page faults are not timed.
  FakeCloudProcess cloud({"--storage-type", "1", "--reserve-mib", std::to_string(2 * mib + 8)});
  setenv("KESTRUM_INFO_userSiteWebAPIURL", cloud.AccountUrl().c_str(), 1);
  const Phase api = RunPhase("api", mib, {cloud.ServerInfo()});
  const Phase storage = RunPhase("storage", mib);

  std::printf(
      "file: %llu MiB; Storage: encrypted chunk by chunk, 64 KiB chunks through libVentrixAPI and the "
      "engine to kestrum-fakecloud, hidden file beside the target included\n",
      static_cast<unsigned long long>(mib));
  std::printf("%-9s %14s %10s %15s %12s %17s %14s\n", "", "Storage MB/s", "API MB/s", "baseline MB/s",
              "ratio to API", "ratio to baseline", "peak RSS MiB");
  PrintRow("upload", total, storage.timings.upload, api.timings.upload, baseline.timings.upload,
           storage.peakKiB);
  PrintRow("download", total, storage.timings.download, api.timings.download, baseline.timings.download,
           storage.peakKiB);
  std::printf("peak RSS of each phase's own process: baseline %.1f MiB, API %.1f MiB, Storage %.1f MiB\n",
              baseline.peakKiB / 1024.0, api.peakKiB / 1024.0, storage.peakKiB / 1024.0);
  return 0;
}
