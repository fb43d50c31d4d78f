// The backup of the iTunes data (setting type 12). No archive is made: the item folder receives
// only what differs from the newest iTunes backup already in the cloud, and the end of the backup
// run uploads it from there (the item folder is recorded as the run's export iTunes path, KCRun.h).
//
// Two local folders are merged, in this order: ~/Music/iTunes into {item folder}/iTunes and
// ~/Library/Application Support/MobileSync/Backup into {item folder}/Backup, each against the
// folder of the same name below the run's import iTunes path in the cloud (nothing in the cloud
// when that path is unset: everything is copied). A local folder missing in the cloud is created,
// a local file missing in the cloud or newer than its cloud copy (to the second) is copied with
// its modification date and with any missing parent folders. Nothing is ever deleted: entries
// only in the cloud stay there. The first failure (a source folder that cannot be listed, a cloud
// listing error, a stop during the listing, a failed copy or folder creation) fails the item and
// reaches the delegate as settings error 2 (no such source folder), 6 (stopped) or 5 (any
// other), the detail going to the log; files copied before it stay.
//
// The cloud is reached through a Storage object made on first use, so that making an archiver
// never needs an account.
//
// Thread safety: as KCZipArchiver; stop() may come from any thread and also cancels a running
// cloud listing or transfer.
#pragma once

#include <memory>
#include <mutex>

#include "backup/KCBackupArchiver.h"

namespace kc {

class Storage;

class KCiTunesBackupArchiver : public KCBackupArchiver {
 public:
  KCiTunesBackupArchiver();

  std::optional<Error> backup() override;
  void stop() override;

  // Merges one local folder (see above) into the destination; cloudPath null or empty: no cloud
  // side. False on the first failure, which is logged.
  bool copyDiffFile(const QString& destination, const QString& localPath, const QString& cloudPath);

 protected:
  bool _archive() override;

 private:
  std::shared_ptr<Storage> storage();

  std::mutex storageMutex_;
  std::shared_ptr<Storage> storage_;  // guarded by storageMutex_
};

}  // namespace kc
