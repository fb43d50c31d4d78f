// The three-way compare of one sync root: this run's local and cloud listings (each sorted by
// path with sortEntries) against the two recorded states, walked together once. The result is
// the list of actions in path order, so a folder is created before anything below it, and the
// byte totals the transfers will move (uploads counted at their encrypted size).
//
// Pure functions: they touch neither the file system nor the cloud. Reentrant; settleRoot()
// settles the two sides on two threads.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "LeftAlonePaths.h"
#include "SyncEntry.h"
#include "SyncState.h"

namespace kc {

enum class SyncActionKind {
  Record,           // both sides agree: record the local and the cloud entry
  MakeCloudFolder,  // local-only folder
  Upload,           // local-only file
  RemoveCloud,      // to the cloud trash: deleted locally, or deleted locally and changed in the cloud
  KeepCloudFolder,  // deleted locally, but the cloud folder holds hidden items: only its visible items go
  MakeLocalFolder,  // cloud-only folder
  Download,         // cloud-only file
  Replace,          // the local file is newer (or the newer cloud copy is empty): upload over it
  TrashLocalAndDownload,  // the cloud copy is newer: download, then the local file goes to the Trash
  InvalidName,            // local-only item whose cloud name is refused: logged, skipped
  InvalidPath,            // local-only item whose cloud path is too long: logged, skipped
  Conflict,               // a folder on one side and a file on the other: logged, skipped
};

struct SyncAction {
  SyncActionKind kind;
  QString path;  // root-relative
  std::optional<SyncEntry> local;
  std::optional<SyncEntry> cloud;

  bool operator==(const SyncAction&) const = default;
};

struct SyncPlan {
  QList<SyncAction> actions;
  quint64 uploadTotal = 0;
  quint64 downloadTotal = 0;
};

// `cloudRoot` is the root's cloud folder path, prefixed to entry paths for the name and path
// checks. The states may still hold paths neither listing has: they take no part. A cloud folder
// on `cloudHoldingHidden` (it holds items the local scan never sees) is never removed whole.
SyncPlan compareRoot(const QList<SyncEntry>& local, const QList<SyncEntry>& cloud,
                     const RootState& localState, const RootState& cloudState, const QString& cloudRoot,
                     const QSet<QString>& cloudHoldingHidden = {});

// The recorded sides once the plan is made: paths neither listing holds are dropped, unless they
// are at or below a path the run left alone (`leftAlone`, taken out of both listings), whose
// records stay as they were until a run syncs it again; and each Record action's entries are
// recorded (recordPath). A side nothing changed in stays shared with `sides`, as after a rescan
// of an unchanged tree. `local` and `cloud` are the listings the plan was made from.
RootSides settleRoot(const RootSides& sides, const QList<SyncEntry>& local, const QList<SyncEntry>& cloud,
                     const SyncPlan& plan, const LeftAlonePaths& leftAlone = {});

}  // namespace kc
