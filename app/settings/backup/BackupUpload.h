// The end of an uploaded backup run (BackupManager.h), started when its controller has finished
// its items:
// 1. a run that is not uploaded, or was cancelled, ends here; so does a run whose local run folder
//    with its route.json was not made (reported as an upload failure): nothing of it goes up;
// 2. the newest iTunes item in the cloud is renamed to the run's iTunes item, so the run's iTunes
//    files (only what changed) go into it;
// 3. the local device folder {library}/{device id} is uploaded over /Settings/{device id}
//    ("overwrite": earlier runs' items stay), with a progress text per item for manual runs;
// 4. old runs are pruned and only the newest mail items kept (BackupGenerations.h).
// The result is true only when all of that succeeded.
//
// A failed upload of a manual run reports "storageOverErrorMessage" when the cloud is full
// (-9999 of a storage backend) and "uploadBackupErrorMessage" otherwise, and removes nothing; a
// failed upload of an automatic or cancelled run removes from the cloud this run's items that its
// upload reached (those of its local route.json whose folders the upload entered; iTunes excepted,
// which is an earlier run's item under a new name) and its run folder when the upload reached it:
// what another run put there stays, even under the same name. Reports reach the manual run's result rows,
// marked "（アップロード）"; automatic runs report nothing.
//
// Thread safety: run() on the backup run's thread; the progress texts are given on the main
// queue.
#pragma once

#include <QSet>
#include <QString>
#include <memory>

#include "Error.h"
#include "Storage.h"
#include "backup/KCResultRow.h"
#include "backup/KCRouteFile.h"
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
  // Records the folders the upload enters and gives the progress texts of manual runs.
  TransferCallback uploadCallback() const;
  // The route's items whose folders the upload entered.
  KCRouteFile::Route uploadedItems(const KCRouteFile::Route& route) const;
  // Logs the localized text and marks the rows failed, for runs that are not automatic.
  void report(const QString& messageKey);

  BackupManager& manager_;
  const std::shared_ptr<KCRun> run_;
  const KCResultRows rows_;
  QString localPath_;
  // The local folders the upload entered; written by the upload's callback on the run's thread.
  std::shared_ptr<QSet<QString>> enteredFolders_ = std::make_shared<QSet<QString>>();
};

}  // namespace kc
