// The backup generations of one device in the cloud, below /Settings/<deviceId>:
//
//   import/<folder key>/<item folder>/   one folder per backed-up item
//   restore/<run folder>/                one folder per run, with its route.json (KCRouteFile.h)
//
// It removes a run with its items, prunes old runs (the newest kKeptAutomaticRuns automatic and
// kKeptManualRuns manual runs stay, with their items) and keeps only the newest mail items. iTunes
// items are never removed: each run carries the newest one over under its own name. The run being
// uploaded is never removed by pruning and counts as the newest of its kind, whatever the dates
// of the others. Entries dated later than now (written while the clock was ahead) are kept, with
// a log line, and neither counted nor taken as the newest. Entries without a time stamp in their
// name are never counted or removed (BackupCloudEntries.h); a run folder without a readable
// route.json is left where it is and pruning goes on; items a route lists that are already gone
// count as removed, so a pruning stopped half-way finishes later.
//
// Every failure is logged and handed to `report` with the localized key "deleteBackupErrorMessage"
// and ends the operation with false; what was removed before it stays removed.
//
// Thread safety: one operation at a time, on the caller's thread, through the given Storage.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "CloudEntry.h"
#include "backup/KCRouteFile.h"

namespace kc {

class Storage;

class BackupGenerations {
 public:
  static constexpr int kKeptAutomaticRuns = 8;
  static constexpr int kKeptManualRuns = 1;
  static inline const QString kDeleteErrorKey = QStringLiteral("deleteBackupErrorMessage");

  // cloudDevice: "/Settings/<deviceId>"; currentRun: the run folder name of the run being
  // uploaded. `cancelled` is asked between the mail removals.
  BackupGenerations(Storage& storage, QString cloudDevice, QString currentRun,
                    std::function<bool()> cancelled, std::function<void(const QString& messageKey)> report);

  // Removes, for good, the items the route lists below import/, except those of `keptKeys`.
  bool removeRouteItems(const KCRouteFile::Route& route, const QStringList& keptKeys);
  // Removes restore/<runFolderName> for good, when it is there.
  bool removeRunFolder(const QString& runFolderName);
  // Removes the automatic and manual runs beyond the kept numbers, newest first, each with its
  // items except its iTunes and mail items.
  bool pruneRuns();
  // Removes every mail item whose time stamp is not the newest one.
  bool keepNewestMail();

 private:
  // The folder's entries, after making sure it exists; false (reported) when it cannot be made
  // or listed.
  bool listFolder(const QString& path, QList<CloudEntry>& entries);
  bool remove(const QString& path);
  bool pruneRun(const QString& runFolderName);
  bool fail(const char* what);
  // Whether the run folder or item folder belongs to the run being uploaded.
  bool ofCurrentRun(const QString& name) const;

  Storage& storage_;
  const QString cloudDevice_;
  const QString currentRun_;
  const std::function<bool()> cancelled_;
  const std::function<void(const QString&)> report_;
};

}  // namespace kc
