// Full-stack transfer benchmark, run by hand: uploads and downloads one file through Storage (the
// engine's storage backend: each 64 KiB chunk encrypted as it is read, sent through the client
// API library and the engine in the same process, and decrypted as it arrives into the hidden
// file beside the target) against kestrum-fakecloud on loopback. In the same run it makes the
// client API benchmark's bare calls, moves the same bytes over plain loopback TCP (one 64 KiB
// request or reply in flight at a time, the baseline of this one-call-at-a-time design; uploads
// again with as many requests in flight as the engine answers writes ahead of the storage server,
// the upload's ceiling with that window; and as one plain stream), and, when rclone is installed, copies the
// same file up and down through an rclone crypt remote over `rclone serve webdav` on loopback. It prints MB/s
// for each, the Storage figures' ratios to the API phase, the one-in-flight baseline and rclone, and each
// phase's peak resident memory.
//
// Each of the three phases of this program runs in a fresh process of its own (this program
// again, with --phase), so that its peak resident memory is its own: the fake service is a
// further process, the Storage phase does not carry the API phase's heap, and each phase starts
// its engine with an empty block cache. A phase prints its own peak (VmHWM) when it ends.
//
//   kc_storage_transfer_bench [--mib N] [--rounds N]
//
// --mib: the file's size (default 256). --rounds: how many times each phase runs (default 3); the
// phases take turns and each figure printed is the best of its rounds. The Storage phase runs twice
// a round, the second time with the finished download put in place without its flush to the disk,
// and the two download times are printed side by side.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ApiTransfer.h"
#include "Crypt.h"
#include "OrvantaStorage.h"
#include "RcloneCryptCopy.h"
#include "Server.h"
#include "Storage.h"
#include "TestEnvironment.h"
#include "TransferBenchSupport.h"
#include "TransferFiles.h"
#include "UserDefaults.h"

namespace {

using namespace kc_bench;

// The engine answers this many writes of a file ahead of the storage server.
constexpr unsigned int kEngineWriteWindow = 8;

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

// A phase's figures as the child prints them on its standard output: its timings, then its peak
// resident memory in KiB.
void PrintFigures(const std::vector<Timings>& timings) {
  for (const Timings& pair : timings) std::printf("%.9f %.9f ", pair.upload, pair.download);
  std::printf("%ld\n", PeakResidentKiB());
}

struct Phase {
  std::vector<Timings> timings;
  long peakKiB = 0;
};

// Runs this program again as `--phase name` with the further arguments; the `count` timings it
// printed and its peak resident memory.
Phase RunPhase(const char* name, uint64_t mib, std::size_t count,
               const std::vector<std::string>& extra = {}) {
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
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail(std::string("the ") + name + " phase failed");
  Phase phase;
  const char* at = printed.c_str();
  for (std::size_t i = 0; i < count; ++i) {
    Timings timings;
    int used = 0;
    if (std::sscanf(at, "%lf %lf %n", &timings.upload, &timings.download, &used) != 2)
      Fail(std::string("the ") + name + " phase printed: " + printed);
    phase.timings.push_back(timings);
    at += used;
  }
  if (std::sscanf(at, "%ld", &phase.peakKiB) != 1)
    Fail(std::string("the ") + name + " phase printed: " + printed);
  return phase;
}

// One phase, in the child process.
int RunPhaseHere(int argc, char** argv, uint64_t total) {
  const std::string name = argv[4];
  // Named apart (its threads inherit the name) for ps, top and perf.
  prctl(PR_SET_NAME, ("phase-" + name).c_str());
  if (name == "baseline") {
    const Timings oneInFlight = MeasureOneInFlight(total);
    const Timings stream = MeasureStream(total);
    PrintFigures({oneInFlight, stream, {MeasureUploadWindow(total, kEngineWriteWindow), 0}});
  } else if (name == "api" && argc == 6) {
    PrintFigures({MeasureApi(argv[5], total)});
  } else if (name == "storage" && argc == 6) {
    QCoreApplication application(argc, argv);
    kc::TransferFiles::skipFlushForBenchmark(std::strcmp(argv[5], "no-flush") == 0);
    const std::string local = std::string(std::getenv("HOME")) + "/local";
    PrintFigures({MeasureStorage(QString::fromStdString(local), total)});
  } else {
    Fail("unknown phase " + name);
  }
  return 0;
}

// Storage's MB/s beside the others' and its ratios to them; rclone's columns stay empty without it.
void PrintRow(const char* direction, uint64_t total, double storageSeconds, double apiSeconds,
              double oneInFlightSeconds, double streamSeconds, std::optional<double> rcloneSeconds) {
  const double storage = MegabytesPerSecond(total, storageSeconds);
  const double api = MegabytesPerSecond(total, apiSeconds);
  const double oneInFlight = MegabytesPerSecond(total, oneInFlightSeconds);
  const double stream = MegabytesPerSecond(total, streamSeconds);
  std::printf("%-9s %8.1f %8.1f %12.1f %8.1f", direction, storage, api, oneInFlight, stream);
  if (rcloneSeconds)
    std::printf(" %8.1f", MegabytesPerSecond(total, *rcloneSeconds));
  else
    std::printf(" %8s", "-");
  std::printf(" %13.3f %19.3f", storage / api, storage / oneInFlight);
  if (rcloneSeconds)
    std::printf(" %16.3f\n", storage / MegabytesPerSecond(total, *rcloneSeconds));
  else
    std::printf(" %16s\n", "-");
}

// The best (shortest) of the rounds' times, each direction on its own; the largest peak.
Phase Best(const std::vector<Phase>& rounds) {
  Phase best = rounds.front();
  for (const Phase& round : rounds) {
    for (std::size_t i = 0; i < best.timings.size(); ++i) {
      best.timings[i].upload = std::min(best.timings[i].upload, round.timings[i].upload);
      best.timings[i].download = std::min(best.timings[i].download, round.timings[i].download);
    }
    best.peakKiB = std::max(best.peakKiB, round.peakKiB);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const bool phase = argc >= 5 && std::strcmp(argv[3], "--phase") == 0;
  if (phase) {
    const uint64_t mib = MebibytesArgument(3, argv);
    if (mib == 0) Fail("usage: kc_storage_transfer_bench [--mib N] [--rounds N]");
    return RunPhaseHere(argc, argv, mib << 20);
  }
  uint64_t mib = 256;
  int rounds = 3;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 < argc && std::strcmp(argv[i], "--mib") == 0)
      mib = std::strtoull(argv[i + 1], nullptr, 10);
    else if (i + 1 < argc && std::strcmp(argv[i], "--rounds") == 0)
      rounds = std::atoi(argv[i + 1]);
    else
      mib = 0;
  }
  if (mib == 0 || rounds < 1) Fail("usage: kc_storage_transfer_bench [--mib N] [--rounds N]");
  const uint64_t total = mib << 20;

  // A private home: the engine's block cache, the logs, the settings, the temporary folder, the
  // local files and the Trash all go there.
  const kc::testing::TempHome home;
  std::filesystem::create_directories(home.path() / "local");
  setenv("KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR, 1);
  const std::string rcloneProgram = FindRclone();

  // The phases take turns, round after round, so that a busy spell of the machine falls on all of
  // them alike; each figure is the best of its rounds.
  std::vector<Phase> baselines, apis, storages, unflushed;
  std::vector<Phase> rclones;
  for (int round = 0; round < rounds; ++round) {
    baselines.push_back(RunPhase("baseline", mib, 3));
    {
      // Both phases' files stay stored: memory for them is touched before the clock starts, so
      // that the fake's first page faults are not timed. A fresh fake each round keeps its memory
      // to one round's files.
      FakeCloudProcess cloud({"--storage-type", "1", "--reserve-mib", std::to_string(2 * mib + 8)});
      setenv("KESTRUM_INFO_userSiteWebAPIURL", cloud.AccountUrl().c_str(), 1);
      apis.push_back(RunPhase("api", mib, 1, {cloud.ServerInfo()}));
      std::filesystem::remove(home.path() / "local" / "down.bin");
      storages.push_back(RunPhase("storage", mib, 1, {"flush"}));
    }
    {
      // The same Storage phase with the download put in place unflushed, on a fake of its own.
      FakeCloudProcess cloud({"--storage-type", "1", "--reserve-mib", std::to_string(mib + 8)});
      setenv("KESTRUM_INFO_userSiteWebAPIURL", cloud.AccountUrl().c_str(), 1);
      std::filesystem::remove(home.path() / "local" / "down.bin");
      unflushed.push_back(RunPhase("storage", mib, 1, {"no-flush"}));
    }
    // The file the Storage phase uploaded, through rclone's crypt remote.
    if (!rcloneProgram.empty()) {
      const std::filesystem::path folder = home.path() / "rclone";
      std::string downloaded;
      const Timings timings = MeasureRcloneCrypt(rcloneProgram, (home.path() / "local" / "up.bin").string(),
                                                 folder.string(), downloaded);
      if (!HoldsChunks(QString::fromStdString(downloaded), total))
        Fail("the file rclone copied back differs from the one it copied up");
      std::filesystem::remove_all(folder);
      rclones.push_back(Phase{{timings}, 0});
    }
    const Timings& storageRound = storages.back().timings[0];
    const Timings& apiRound = apis.back().timings[0];
    std::printf("round %d: Storage %.1f up %.1f down, API %.1f up %.1f down", round + 1,
                MegabytesPerSecond(total, storageRound.upload),
                MegabytesPerSecond(total, storageRound.download), MegabytesPerSecond(total, apiRound.upload),
                MegabytesPerSecond(total, apiRound.download));
    if (!rclones.empty())
      std::printf(", rclone %.1f up %.1f down", MegabytesPerSecond(total, rclones.back().timings[0].upload),
                  MegabytesPerSecond(total, rclones.back().timings[0].download));
    std::printf(" MB/s\n");
    const double withFlush = storageRound.download, withoutFlush = unflushed.back().timings[0].download;
    std::printf(
        "round %d: Storage download %.3f s with the flush, %.3f s without (%.1f and %.1f MB/s): %.3fx\n",
        round + 1, withFlush, withoutFlush, MegabytesPerSecond(total, withFlush),
        MegabytesPerSecond(total, withoutFlush), withFlush / withoutFlush);
  }
  const Phase baseline = Best(baselines);
  const Phase api = Best(apis);
  const Phase storage = Best(storages);
  const double withoutFlush = Best(unflushed).timings[0].download;
  std::optional<Timings> rclone;
  if (!rclones.empty()) rclone = Best(rclones).timings[0];

  const Timings& oneInFlight = baseline.timings[0];
  const Timings& stream = baseline.timings[1];
  const double windowUpload = baseline.timings[2].upload;
  std::printf(
      "file: %llu MiB, best of %d rounds; Storage: encrypted chunk by chunk, 64 KiB chunks through "
      "libVentrixAPI and the "
      "engine to kestrum-fakecloud, hidden file beside the target included\n",
      static_cast<unsigned long long>(mib), rounds);
  std::printf("MB/s      %8s %8s %12s %8s %8s %13s %19s %16s\n", "Storage", "API", "1-in-flight", "stream",
              "rclone", "Storage/API", "Storage/1-in-flight", "Storage/rclone");
  PrintRow("upload", total, storage.timings[0].upload, api.timings[0].upload, oneInFlight.upload,
           stream.upload, rclone ? std::optional<double>(rclone->upload) : std::nullopt);
  PrintRow("download", total, storage.timings[0].download, api.timings[0].download, oneInFlight.download,
           stream.download, rclone ? std::optional<double>(rclone->download) : std::nullopt);
  std::printf(
      "upload ceiling with the engine's window (%u requests of 64 KiB in flight over loopback): %.1f MB/s, "
      "Storage at %.3f of it\n",
      kEngineWriteWindow, MegabytesPerSecond(total, windowUpload),
      MegabytesPerSecond(total, storage.timings[0].upload) / MegabytesPerSecond(total, windowUpload));
  std::printf(
      "Storage download with the flush before it is put in place: %.3f s (%.1f MB/s); without it: %.3f s "
      "(%.1f MB/s); with/without %.3f (target: at most 1.1)\n",
      storage.timings[0].download, MegabytesPerSecond(total, storage.timings[0].download), withoutFlush,
      MegabytesPerSecond(total, withoutFlush), storage.timings[0].download / withoutFlush);
  if (!rclone)
    std::printf("rclone: skipped, not installed\n");
  else
    std::printf(
        "rclone: crypt remote over `rclone serve webdav` on loopback, `rclone copy --transfers 1 "
        "--checkers 1`, each time with its process's start\n");
  std::printf(
      "peak resident memory of each phase's own process: baseline %.1f MiB, API %.1f MiB, Storage %.1f MiB\n",
      baseline.peakKiB / 1024.0, api.peakKiB / 1024.0, storage.peakKiB / 1024.0);
  return 0;
}
