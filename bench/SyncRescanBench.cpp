// Sync rescan benchmark, run by hand: a folder of 10,000 unchanged files in 100 subfolders that
// is already in sync with its cloud copy. One rescan is a whole SyncManager run over it: the local
// scan, the cloud listing, the state file loaded, the three-way compare and every path checked
// against its record, with nothing to transfer and nothing to write. In the same run a plain
// recursive walk stats every file of the same tree on one thread, and the figures are printed side
// by side with their ratio. Each figure is the median of several rounds on a warm cache, in
// wall-clock and in CPU time.
//
// The cloud side is the in-memory backend, so that the figure is the sync's own work and not the
// network's; the account is logged in at an in-process fake account server for the storage type.
//
//   kc_sync_rescan_bench [--folders N] [--files N] [--rounds N]
//
// Run it as a user other than root: the sync leaves out the top-level items that root owns. In
// the tests' network namespace: unshare -rn sh -c 'ip link set lo up && unshare -U --map-user=1000
// --map-group=1000 kc_sync_rescan_bench'.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AccountWebServer.h"
#include "Crypt.h"
#include "FileManagerUtil.h"
#include "Server.h"
#include "SyncBenchHooks.h"
#include "SyncManager.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "testsupport/MemoryStorage.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "kc_sync_rescan_bench: %s\n", what.c_str());
  std::exit(1);
}

// The plain walk: every entry of every folder read and stat()ed, folders descended into.
quint64 StatWalk(const std::string& folder) {
  quint64 files = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) Fail("cannot read " + folder);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) Fail("cannot stat " + path);
    if (S_ISDIR(info.st_mode))
      files += StatWalk(path);
    else
      ++files;
  }
  closedir(dir);
  return files;
}

struct Timing {
  double wallMs;
  double cpuMs;  // the process's CPU time: steadier than the wall clock on a busy machine
};

double CpuMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The medians of the rounds' wall-clock and CPU times.
template <typename F>
Timing Median(int rounds, F&& round) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuMilliseconds();
    round();
    cpu.push_back(CpuMilliseconds() - cpuStart);
    wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

int Argument(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == name) return std::atoi(argv[i + 1]);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int folders = Argument(argc, argv, "--folders", 100);
  const int filesPerFolder = Argument(argc, argv, "--files", 100);
  const int rounds = Argument(argc, argv, "--rounds", 7);

  const kc::testing::TempHome temporaryHome;
  const std::filesystem::path& home = temporaryHome.path();
  std::filesystem::create_directories(home / "Sync");
  setenv("KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR, 1);

  fakecloud::AccountModel model(24680, "kcuser");
  fakecloud::AccountWebServer web(model);
  if (!web.Start()) Fail("account server");
  setenv("KESTRUM_INFO_userSiteWebAPIURL", web.Url().c_str(), 1);
  kc::Crypt::sharedInstance().loadWorkingKey(kc::UserDefaults::standardUserDefaults());
  kc::Server& server = kc::Server::sharedInstance();
  if (server.login("kcuser", "kcpass") || server.getStorageTicket()) Fail("account login");
  auto cloud = std::make_shared<kc::testing::MemoryCloud>();
  kc::testing::MemoryStorage::install(cloud, server.storageType());

  // The same tree on both sides, with the same dates.
  const QString root = QString::fromStdString((home / "Sync").string());
  const QDateTime date = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
  cloud->putFolder("/Sync", date);
  for (int folder = 0; folder < folders; ++folder) {
    const QString name = QString("/folder%1").arg(folder, 3, 10, QChar('0'));
    QDir().mkpath(root + name);
    cloud->putFolder("/Sync" + name, date);
    for (int file = 0; file < filesPerFolder; ++file) {
      const QString path = name + QString("/file%1.txt").arg(file, 4, 10, QChar('0'));
      QFile out(root + path);
      if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(100, 'x')) != 100) Fail("cannot write");
      out.close();
      kc::Util::setModificationDate(root + path, date);
      cloud->putStored("/Sync" + path, QByteArray(112, 'y'), date);
    }
    kc::Util::setModificationDate(root + name, date);
    // The sync leaves out the top-level items of a root that root owns.
    // Root in a user namespace that maps no other user (unshare -r) cannot hand them over: run
    // as another user there (unshare -U --map-user=1000 inside it).
    if (geteuid() == 0 && chown(QFile::encodeName(root + name).constData(), 65534, 65534) != 0)
      Fail(std::string("cannot hand the folders to another owner: ") + std::strerror(errno) +
           "; run the benchmark as a user other than root");
  }

  kc::SyncManager manager(QString::fromStdString((home / "sync.plist").string()),
                          {std::make_shared<bench::OnlineShell>(Fail), kc::SyncBrowserHooks::none(),
                           kc::SyncStatusWindow::none()});
  const QList<kc::SyncRoot> roots{kc::SyncRoot(root, "/Sync", {"*"})};
  auto rescan = [&] {
    const kc::SyncRunResult result = manager.syncOnce(roots);
    if (!result.completed || result.stateWriteError || !cloud->takeCalls().filter("upload").isEmpty())
      Fail("the run did not complete as a rescan");
  };
  rescan();  // the first run records every path
  const quint64 recorded =
      kc::SyncState::load(QString::fromStdString((home / "sync.plist").string())).root(root).size();
  quint64 walked = 0;
  const Timing walk = Median(rounds, [&] { walked = StatWalk(root.toStdString()); });
  const Timing sync = Median(rounds, rescan);

  std::printf("tree: %d folders x %d files (%llu files walked, %llu paths recorded in the state file)\n",
              folders, filesPerFolder, static_cast<unsigned long long>(walked),
              static_cast<unsigned long long>(recorded));
  std::printf("medians of %d rounds       wall ms     CPU ms\n", rounds);
  std::printf("plain walk with stat:   %9.1f  %9.1f\n", walk.wallMs, walk.cpuMs);
  std::printf("sync rescan:            %9.1f  %9.1f\n", sync.wallMs, sync.cpuMs);
  std::printf("rescan / walk:          %9.2f  %9.2f   (target: at most 3)\n", sync.wallMs / walk.wallMs,
              sync.cpuMs / walk.cpuMs);
  return 0;
}
