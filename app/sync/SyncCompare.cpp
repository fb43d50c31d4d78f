#include "SyncCompare.h"

#include <algorithm>
#include <thread>

#include "Validator.h"

namespace kc {

namespace {

bool unchangedAgainstBoth(const SyncEntry& entry, const RootState& localState, const RootState& cloudState) {
  const auto local = localState.constFind(entry.path);
  const auto cloud = cloudState.constFind(entry.path);
  return local != localState.cend() && cloud != cloudState.cend() && isUnchangedAgainst(entry, *local) &&
         isUnchangedAgainst(entry, *cloud);
}

class Walk {
 public:
  // `expectedActions`: about how many actions the plan will hold (a rescan records every path).
  Walk(const RootState& localState, const RootState& cloudState, const QString& cloudRoot,
       const QSet<QString>& cloudHoldingHidden, qsizetype expectedActions)
      : localState_(localState),
        cloudState_(cloudState),
        cloudRoot_(cloudRoot),
        cloudHoldingHidden_(cloudHoldingHidden) {
    plan_.actions.reserve(expectedActions);
  }

  void localOnly(const SyncEntry& entry) {
    if (unchangedAgainstBoth(entry, localState_, cloudState_)) return;
    const QString cloudPath = cloudRoot_ + entry.path;
    if (Validator::validateFileName(entry.name) != 0) return add(SyncActionKind::InvalidName, entry, {});
    if (Validator::validateFilePath(cloudPath) != 0) return add(SyncActionKind::InvalidPath, entry, {});
    plan_.uploadTotal += paddedSize(entry.size);
    if (entry.isDirectory) return add(SyncActionKind::MakeCloudFolder, entry, {});
    if (isOfficeTemporaryFile(entry.name)) return;
    add(SyncActionKind::Upload, entry, {});
  }

  void cloudOnly(const SyncEntry& entry) {
    if (unchangedAgainstBoth(entry, localState_, cloudState_)) {
      // Its visible items are removed one by one as the walk comes to them.
      if (entry.isDirectory && cloudHoldingHidden_.contains(entry.path))
        return add(SyncActionKind::KeepCloudFolder, {}, entry);
      return add(SyncActionKind::RemoveCloud, {}, entry);
    }
    plan_.downloadTotal += entry.size;
    if (entry.isDirectory) return add(SyncActionKind::MakeLocalFolder, {}, entry);
    const auto recorded = cloudState_.constFind(entry.path);
    if (recorded != cloudState_.cend() && compareModDates(recorded->modDate, entry.modDate) != 0) {
      return add(SyncActionKind::RemoveCloud, {}, entry);
    }
    add(SyncActionKind::Download, {}, entry);
  }

  void both(const SyncEntry& local, const SyncEntry& cloud) {
    if (local.isDirectory != cloud.isDirectory) return add(SyncActionKind::Conflict, local, cloud);
    const int order = compareModDates(local.modDate, cloud.modDate);
    if (order == 0) return add(SyncActionKind::Record, local, cloud);
    if (order > 0) {
      plan_.uploadTotal += paddedSize(local.size);
      if (!local.isDirectory) add(SyncActionKind::Replace, local, cloud);
      return;
    }
    if (cloud.size != 0) {
      plan_.downloadTotal += cloud.size;
    } else {
      plan_.uploadTotal += paddedSize(local.size);
    }
    if (cloud.isDirectory) return;
    if (local.size > 0 && cloud.size == 0) return add(SyncActionKind::Replace, local, cloud);
    add(SyncActionKind::TrashLocalAndDownload, local, cloud);
  }

  SyncPlan take() { return std::move(plan_); }

 private:
  void add(SyncActionKind kind, std::optional<SyncEntry> local, std::optional<SyncEntry> cloud) {
    const QString path = local ? local->path : cloud->path;
    plan_.actions.append({kind, path, std::move(local), std::move(cloud)});
  }

  const RootState& localState_;
  const RootState& cloudState_;
  const QString& cloudRoot_;
  const QSet<QString>& cloudHoldingHidden_;
  SyncPlan plan_;
};

// Calls `visit` once for each path on either listing; both are sorted by path (sortEntries).
template <typename Visit>
void forEachListedPath(const QList<SyncEntry>& local, const QList<SyncEntry>& cloud, Visit&& visit) {
  qsizetype l = 0;
  qsizetype c = 0;
  while (l < local.size() || c < cloud.size()) {
    const int order = l == local.size() ? 1 : c == cloud.size() ? -1 : local[l].path.compare(cloud[c].path);
    visit(order <= 0 ? local[l].path : cloud[c].path);
    if (order <= 0) ++l;
    if (order >= 0) ++c;
  }
}

// The records of `side` that are left alone: no listing holds them, yet they stay.
QList<RootState::const_iterator> leftAloneRecords(const RootState& side, const LeftAlonePaths& leftAlone) {
  QList<RootState::const_iterator> records;
  if (leftAlone.isEmpty()) return records;
  for (auto it = side.cbegin(); it != side.cend(); ++it)
    if (leftAlone.covers(it.key())) records.append(it);
  return records;
}

// `side` without the paths neither listing holds, but with `leftAloneRecords`; `kept` records are
// left.
RootState listedOnly(const RootState& side, qsizetype kept, const QList<SyncEntry>& local,
                     const QList<SyncEntry>& cloud,
                     const QList<RootState::const_iterator>& leftAloneRecords) {
  RootState settled;
  settled.reserve(kept);
  forEachListedPath(local, cloud, [&](const QString& path) {
    if (const auto it = side.constFind(path); it != side.cend()) settled.insert(path, *it);
  });
  for (const auto& it : leftAloneRecords) settled.insert(it.key(), it.value());
  return settled;
}

// One side of settleRoot(); `recorded` is the member of an action with what this side records.
RootState settleSide(const RootState& side, const QList<SyncEntry>& local, const QList<SyncEntry>& cloud,
                     const SyncPlan& plan, const LeftAlonePaths& leftAlone,
                     std::optional<SyncEntry> SyncAction::*recorded) {
  // One pass, one lookup per listed path: it counts the records still listed and finds the
  // agreements that change a record. The actions come in path order, at most one per path.
  qsizetype listed = 0;
  QList<const SyncAction*> changes;
  qsizetype next = 0;
  forEachListedPath(local, cloud, [&](const QString& path) {
    const auto it = side.constFind(path);
    listed += it != side.cend();
    if (next == plan.actions.size() || plan.actions[next].path != path) return;
    const SyncAction& action = plan.actions[next++];
    if (action.kind == SyncActionKind::Record && (it == side.cend() || !isStoredAs(*it, *(action.*recorded))))
      changes.append(&action);
  });
  // No listing holds a path left alone: its records are counted apart.
  const QList<RootState::const_iterator> kept = leftAloneRecords(side, leftAlone);
  // Most runs drop nothing: a side whose every record is still listed or left alone is kept as it
  // is, shared.
  const qsizetype keptCount = listed + kept.size();
  RootState settled = keptCount == side.size() ? side : listedOnly(side, keptCount, local, cloud, kept);
  for (const SyncAction* action : changes) recordPath(settled, action->path, *(action->*recorded));
  return settled;
}

}  // namespace

SyncPlan compareRoot(const QList<SyncEntry>& local, const QList<SyncEntry>& cloud,
                     const RootState& localState, const RootState& cloudState, const QString& cloudRoot,
                     const QSet<QString>& cloudHoldingHidden) {
  Walk walk(localState, cloudState, cloudRoot, cloudHoldingHidden, std::max(local.size(), cloud.size()));
  qsizetype l = 0;
  qsizetype c = 0;
  while (l < local.size() || c < cloud.size()) {
    const int order = l == local.size() ? 1 : c == cloud.size() ? -1 : local[l].path.compare(cloud[c].path);
    if (order < 0) {
      walk.localOnly(local[l++]);
    } else if (order > 0) {
      walk.cloudOnly(cloud[c++]);
    } else {
      walk.both(local[l++], cloud[c++]);
    }
  }
  return walk.take();
}

RootSides settleRoot(const RootSides& sides, const QList<SyncEntry>& local, const QList<SyncEntry>& cloud,
                     const SyncPlan& plan, const LeftAlonePaths& leftAlone) {
  // A rescan of a large tree waits for this: the sides are settled at once, one on a thread of
  // its own.
  RootState localSide;
  std::thread localThread(
      [&] { localSide = settleSide(sides.local, local, cloud, plan, leftAlone, &SyncAction::local); });
  RootState cloudSide = settleSide(sides.cloud, local, cloud, plan, leftAlone, &SyncAction::cloud);
  localThread.join();
  return {std::move(localSide), std::move(cloudSide)};
}

}  // namespace kc
