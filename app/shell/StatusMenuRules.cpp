/*
 * Derives the menu's item states afresh from the context passed in, keeping nothing between calls.
 */
#include "StatusMenuRules.h"

namespace kc {

StatusMenuStates statusMenuStates(const StatusMenuContext& context) {
  const auto off = [&context](const char* id) { return context.baseSettings.value(id) == "disable"; };
  StatusMenuStates states;
  states.settingBackupShown = !off("configuration");
  states.messageShown = !off("notice");
  states.syncShown = !off("file_sync");
  states.stopResumeSyncTitle = context.syncRunning ? "stopSyncMenuItemTitle" : "resumeStopMenuItemTitle";
  states.cleanupShown = context.cleanupOffered;
  // Needs cleanupShown assigned first; with cleanupOffered false it yields true even while
  // syncRunning is true, so work only disables a shown cleanup.
  states.cleanupEnabled = !states.cleanupShown ||
                          !(context.syncRunning || context.backupRunning || context.browserTransferRunning);
  return states;
}

}  // namespace kc
