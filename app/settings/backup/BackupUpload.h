// The end of an uploaded backup run (BackupManager.h), started when its controller has finished
// its items:
// 1. a run that is not uploaded, or was cancelled, ends here;
// 2. the newest iTunes item in the cloud is renamed to the run's iTunes item, so the run's iTunes
//    files (only what changed) go into it;
// 3. the local device folder {library}/{device id} is uploaded over /Settings/{device id}
//    ("overwrite": earlier runs' items stay), with a progress text per item for manual runs;
// 4. old runs are pruned and only the newest mail items kept (BackupGenerations.h).
// The result is true only when all of that succeeded.
//
// A failed upload of a manual run reports "storageOverErrorMessage" when the cloud is full
// (-9999 of a storage backend) and "uploadBackupErrorMessage" otherwise, and removes nothing; a
// failed upload of an automatic or cancelled run removes from the cloud exactly this run's items
// (by its local route.json; iTunes excepted, which is an earlier run's item under a new name) and
// its run folder. Reports reach the manual run's result rows, marked "（アップロード）"; automatic
// runs report nothing.
//
// Thread safety: run() on the backup run's thread; the progress texts are given on the main
// queue.
#pragma once

#include <QString>
#include <memory>

#include "Error.h"
#include "Storage.h"
#include "backup/KCResultRow.h"
#include "backup/KCRun.h"

namespace kc {

class BackupManager;
class BackupGenerations;

class BackupUpload {
 public:
  static inline const QString kResultSuffix = QStringLiteral("（アップロード）");

  // The run the controller made: its folders, date and iTunes items.
  BackupUpload(BackupManager& manager, std::shared_ptr<KCRun> run, KCResultRows rows);

  bool run();

 private:
  bool carryOveriTunes();
  bool handleUploadFailure(const Error& error, BackupGenerations& generations);
  TransferCallback progressBlock() const;
  // Logs the localized text and marks the rows failed, for runs that are not automatic.
  void report(const QString& messageKey);

  BackupManager& manager_;
  const std::shared_ptr<KCRun> run_;
  const KCResultRows rows_;
  QString localPath_;
};

}  // namespace kc
