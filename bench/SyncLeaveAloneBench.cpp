// Left-alone lookup benchmark, run by hand: one root's two listings of 100,000 entries each (1,000
// folders of 99 files, sorted) and 2,000 first-level items that the local scan left alone (the
// read-only files of a downloads folder, say). leaveAlone() takes what the run leaves alone out of
// both listings; settleRoot() keeps their records. Prints the median of several rounds of each, in
// wall-clock and in the process's CPU time (settleRoot() settles the two sides on two threads), the
// same rounds without anything left alone beside them.
//
//   kc_sync_leave_alone_bench [--entries-per-folder N] [--folders N] [--left-alone N] [--rounds N]
//
// Pure computation: it touches neither the disk nor a cloud.
#include <time.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SyncCompare.h"
#include "SyncScan.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double cpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Times {
  std::vector<double> leaveWall, leaveCpu, settleWall, settleCpu;
};

}  // namespace

int main(int argc, char** argv) {
  int folders = 1000;
  int perFolder = 99;
  int leftAloneCount = 2000;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const int value = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--folders")) folders = value;
    if (!std::strcmp(argv[i], "--entries-per-folder")) perFolder = value;
    if (!std::strcmp(argv[i], "--left-alone")) leftAloneCount = value;
    if (!std::strcmp(argv[i], "--rounds")) rounds = value;
  }
  const QDateTime date = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
  QList<kc::SyncEntry> entries;
  for (int f = 0; f < folders; ++f) {
    const QString folder = QStringLiteral("/folder-%1").arg(f, 5, 10, QLatin1Char('0'));
    entries.append({folder, folder.mid(1), true, date, 0, {}});
    for (int e = 0; e < perFolder; ++e) {
      const QString name = QStringLiteral("file-%1.txt").arg(e, 4, 10, QLatin1Char('0'));
      entries.append({folder + '/' + name, name, false, date, 100, {}});
    }
  }
  kc::sortEntries(entries);
  kc::RootState state;
  for (const kc::SyncEntry& entry : entries) state.insert(entry.path, entry);
  QList<kc::SyncLeftOutItem> leftAlone;
  for (int i = 0; i < leftAloneCount; ++i) {
    const QString path = QStringLiteral("/read-only-%1.pdf").arg(i, 5, 10, QLatin1Char('0'));
    leftAlone.append({path, kc::SyncLeftOutReason::ReadOnly});
    state.insert(path, {path, path.mid(1), false, date, 100, {}});
  }
  const kc::SyncRoot root(QStringLiteral("/nonexistent/Sync"), QStringLiteral("/Sync"),
                          {QStringLiteral("*")});

  const auto measure = [&](const QList<kc::SyncLeftOutItem>& leftOut, Times& times) {
    kc::Scan local;
    local.entries = entries;
    local.leftAlone = leftOut;
    kc::Scan cloud;
    cloud.entries = entries;
    const auto start = Clock::now();
    const double startCpu = cpuMilliseconds();
    const kc::LeftAlonePaths paths = kc::leaveAlone(root, local, cloud);
    times.leaveCpu.push_back(cpuMilliseconds() - startCpu);
    times.leaveWall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    const kc::RootSides sides{state, state};
    const kc::SyncPlan plan =
        kc::compareRoot(local.entries, cloud.entries, sides.local, sides.cloud, "/Sync");
    const auto compared = Clock::now();
    const double comparedCpu = cpuMilliseconds();
    const kc::RootSides settled = kc::settleRoot(sides, local.entries, cloud.entries, plan, paths);
    times.settleCpu.push_back(cpuMilliseconds() - comparedCpu);
    times.settleWall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - compared).count());
    return settled.local.size() == state.size() - (leftOut.isEmpty() ? leftAloneCount : 0) &&
           local.entries.size() == entries.size();
  };
  Times withLeftAlone;
  Times without;
  for (int round = 0; round < rounds; ++round) {
    if (!measure(leftAlone, withLeftAlone) || !measure({}, without)) {
      std::fprintf(stderr, "unexpected result\n");
      return 1;
    }
  }
  std::printf("%lld entries a side, median of %d rounds, wall-clock / CPU ms\n",
              static_cast<long long>(entries.size()), rounds);
  const auto print = [](int count, const Times& times) {
    std::printf("left alone: %5d  leaveAlone %.1f / %.1f  settleRoot %.1f / %.1f\n", count,
                median(times.leaveWall), median(times.leaveCpu), median(times.settleWall),
                median(times.settleCpu));
  };
  print(leftAloneCount, withLeftAlone);
  print(0, without);
  return 0;
}
