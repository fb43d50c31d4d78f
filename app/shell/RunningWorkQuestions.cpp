/*
 * Puts up to two modal questions in a fixed order, sync before backup, and reduces them to one
 * answer.
 */
#include "RunningWorkQuestions.h"

#include "Alerts.h"
#include "SyncManager.h"
#include "backup/BackupManager.h"

namespace kc {

RunningWorkAnswer askToStopRunningWork(const RunningWork& running, const char* syncMessage,
                                       const char* backupMessage) {
  bool asked = false;
  if (running.isRunning(WorkKind::Sync)) {
    asked = true;
    // Any button but the default one counts as a no and returns before the cancel, so this run
    // goes on.
    if (Alerts::show("confirmDialogTitle", syncMessage, "yes", "no") != Alerts::kDefaultButton)
      return RunningWorkAnswer::Declined;
    SyncManager::sharedInstance().cancel();
  }
  // Asked of the record only after the sync's question has been answered.
  if (running.isRunning(WorkKind::Backup)) {
    asked = true;
    if (Alerts::show("confirmDialogTitle", backupMessage, "yes", "no") != Alerts::kDefaultButton)
      return RunningWorkAnswer::Declined;
    BackupManager::sharedInstance().cancel();
  }
  return asked ? RunningWorkAnswer::StopConfirmed : RunningWorkAnswer::NothingAsked;
}

}  // namespace kc
