// What a click on the two status images of a cloud file window's toolbar does. The toolbar
// connects its images to these.
//
// The sync image brings the sync status window to the front and, while a sync runs, restarts its
// state animation if that stopped. The backup image offers to stop an automatic settings backup
// ("backupTerminateConfirmMessage"; its default button cancels the backup); while no backup or a
// manual one runs a click does nothing.
//
// Thread safety: main thread only.
#pragma once

namespace kc {

class BackupManager;
class SyncStatusWinController;
struct DelegateState;

void syncStatusToolbarImageClicked(const DelegateState& state, SyncStatusWinController& window);
void backupStatusToolbarImageClicked(BackupManager& backup);

}  // namespace kc
