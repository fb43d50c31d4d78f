// Sync download benchmark, run by hand: a whole SyncManager run brings many small files down from
// the cloud into an empty local folder, through the engine's storage backend (the real client API
// library and engine in this process) against the fake service. Every round runs it twice, into a
// fresh folder with a fresh state file each time: once as the product does, every download flushed
// to the disk before it is put in place, and once with that flush skipped; the two times are
// printed side by side with their ratio, each round's and the best of the rounds. A first run,
// not counted, warms the fake and the engine up, and the disk is written out after every run, so
// that no run pays for the unsaved data of the one before.
//
//   kc_sync_download_bench [--folders N] [--files N] [--bytes N] [--rounds N]
//
// Defaults: 20 folders of 100 files of 1,000 bytes, 7 rounds. The time of a download itself varies
// much from run to run, so the median of the rounds' ratios is the steadiest figure. The private
// home (local folders, state files, the fake's files) is made under $TMPDIR: point it at a folder
// on a real disk, as a tmpfs makes the flush free. The engine listens on its fixed command port:
// run nothing else that starts it meanwhile.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OrvantaTestCloud.h"
#include "SyncBenchHooks.h"
#include "SyncManager.h"
#include "TransferFiles.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "kc_sync_download_bench: %s\n", what.c_str());
  std::exit(1);
}

int Argument(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == name) return std::atoi(argv[i + 1]);
  return fallback;
}

void Check(kc::Storage& storage, const std::string& step) {
  if (const std::optional<kc::Error> failure = storage.error())
    Fail(step + ": " + failure->description.toStdString());
}

const QDateTime kDate = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// The cloud's /Sync: `folders` folders of `files` files of `bytes` bytes each.
void FillCloud(const QString& scratch, int folders, int files, int bytes) {
  const QString local = scratch + "/upload.bin";
  QFile out(local);
  if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(bytes, 'k')) != bytes) Fail("cannot write");
  out.close();
  const std::shared_ptr<kc::Storage> storage = kc::Storage::storage();
  storage->mkdir("/Sync", kDate);
  Check(*storage, "mkdir /Sync");
  for (int folder = 0; folder < folders; ++folder) {
    const QString name = QString("/Sync/folder%1").arg(folder, 3, 10, QChar('0'));
    storage->mkdir(name, kDate);
    Check(*storage, "mkdir " + name.toStdString());
    for (int file = 0; file < files; ++file) {
      const QString path = name + QString("/file%1.txt").arg(file, 4, 10, QChar('0'));
      storage->uploadFileFromLocalPath(local, path, kDate, "overwrite", {});
      Check(*storage, "upload " + path.toStdString());
    }
  }
}

// One whole sync run into a fresh local folder; its wall-clock seconds.
double SyncDown(const QString& scratch, const QString& name, bool flush, int expected) {
  const QString root = scratch + "/" + name;
  if (!QDir().mkpath(root)) Fail("cannot make " + root.toStdString());
  kc::TransferFiles::skipFlushForBenchmark(!flush);
  kc::SyncManager manager(scratch + "/" + name + ".plist",
                          {std::make_shared<bench::OnlineShell>(Fail), kc::SyncBrowserHooks::none(),
                           kc::SyncStatusWindow::none()});
  const auto start = std::chrono::steady_clock::now();
  const kc::SyncRunResult result = manager.syncOnce({kc::SyncRoot(root, "/Sync", {"*"})});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kc::TransferFiles::skipFlushForBenchmark(false);
  if (!result.completed || result.failedTransfers > 0)
    Fail("the run failed: " + result.firstTransferFailure.toStdString());
  int found = 0;
  for (const QString& folder : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    found += int(QDir(root + "/" + folder).entryList(QDir::Files).size());
  if (found != expected) Fail("the run brought " + std::to_string(found) + " files down");
  return seconds;
}

// Removes a run's folder and writes everything out, so that the next run finds no unsaved data
// of this one on the disk for its own flushes to write.
void RemoveAndSync(const QString& folder) {
  QDir(folder).removeRecursively();
  ::sync();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int folders = Argument(argc, argv, "--folders", 20);
  const int files = Argument(argc, argv, "--files", 100);
  const int bytes = Argument(argc, argv, "--bytes", 1000);
  const int rounds = Argument(argc, argv, "--rounds", 7);
  if (folders < 1 || files < 1 || bytes < 1 || rounds < 1)
    Fail("usage: kc_sync_download_bench [--folders N] [--files N] [--bytes N] [--rounds N]");

  kc::testing::OrvantaTestCloud cloud;
  if (kc::Storage::login() || cloud.server().getContractInfo()) Fail("storage login");
  const QString scratch = QDir::homePath() + "/bench";
  QDir().mkpath(scratch);
  FillCloud(scratch, folders, files, bytes);

  // Not counted: the first run finds the fake's files and the engine cold.
  SyncDown(scratch, "warm-up", false, folders * files);
  RemoveAndSync(scratch + "/warm-up");

  double bestWith = 0, bestWithout = 0;
  std::vector<double> ratios;
  for (int round = 1; round <= rounds; ++round) {
    // Which one goes first changes each round, so that neither always finds the disk busier.
    const bool flushFirst = round % 2 == 1;
    double with = 0, without = 0;
    for (const bool flush : {flushFirst, !flushFirst}) {
      const QString name = QString("round%1-%2").arg(round).arg(flush ? "flushed" : "unflushed");
      (flush ? with : without) = SyncDown(scratch, name, flush, folders * files);
      RemoveAndSync(scratch + "/" + name);
    }
    bestWith = round == 1 ? with : std::min(bestWith, with);
    bestWithout = round == 1 ? without : std::min(bestWithout, without);
    ratios.push_back(with / without);
    std::printf("round %d: %d files down in %.3f s with the flush, %.3f s without: %.3fx\n", round,
                folders * files, with, without, with / without);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf(
      "%d folders x %d files of %d bytes, best of %d rounds: %.3f s with the flush, %.3f s without: "
      "%.3fx; median of the rounds' ratios %.3fx (target: at most 1.15)\n",
      folders, files, bytes, rounds, bestWith, bestWithout, bestWith / bestWithout,
      ratios[ratios.size() / 2]);
  if (kc::Storage::logout()) Fail("storage logout");
  return 0;
}
