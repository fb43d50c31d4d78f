// The restore of the iTunes data (setting type 12). The item folder, downloaded from the cloud,
// holds two folders that are moved (not copied) into place: "iTunes" to ~/Music/iTunes and
// "Backup" to the device-backup folder (KCApplication::itunesDeviceBackupPath). iTunes is quit
// first and not started again.
//
// Both live folders are set aside before the moves (KCSetAsideFolder.h); on success both copies
// are deleted, on any failure both are put back. A failure marks the context failed without an
// error text; only an empty item, iTunes or device-backup path (settings error 4), iTunes not
// quitting (5) and a folder that cannot be set aside reach the delegate, a failed move is logged.
// There are no begin, progress or end callbacks, and stop() has no effect. After the restore the
// item folder no longer holds what was moved out of it, whether the restore succeeded or not.
//
// Thread safety: as KCRestoreArchiver.
#pragma once

#include "backup/KCRestoreArchiver.h"

namespace kc {

class KCiTunesRestoreArchiver : public KCRestoreArchiver {
 public:
  KCiTunesRestoreArchiver();

  std::optional<Error> restore() override;
  // Moves the two downloaded folders into place, replacing whatever is there; a failed move is
  // logged, not reported, and gives settings error 5.
  std::optional<Error> unarchive() override;
};

}  // namespace kc
