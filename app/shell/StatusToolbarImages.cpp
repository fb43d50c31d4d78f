/*
 * Both click handlers check the current sync or backup state before they act, and keep no state of
 * their own.
 */
#include "StatusToolbarImages.h"

#include "Alerts.h"
#include "AppLog.h"
#include "DelegateState.h"
#include "SyncStatusWinController.h"
#include "backup/BackupManager.h"

namespace kc {

void syncStatusToolbarImageClicked(const DelegateState& state, SyncStatusWinController& window) {
  window.showWindow();
  // Mode 2 (stopped) with a halted animation only shows the window.
  if (state.syncMode == 1 && !window.isAnimating()) {
    KC_LOG("", "Sync Animation Restart");
    window.restartAnimation();
  }
}

void backupStatusToolbarImageClicked(BackupManager& backup) {
  if (!backup.isRunning() || !backup.autoFlag()) return;
  // Any answer but the default button leaves cancelFlag() unset, so the backup goes on.
  if (Alerts::show("backupConfirmDialogTitle", "backupTerminateConfirmMessage",
                   "backupTerminateButtonMessage", "cancel") == Alerts::kDefaultButton)
    backup.cancel();
}

}  // namespace kc
