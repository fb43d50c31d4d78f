#include "StatusMenuRules.h"

#include <cstring>

namespace kc {

bool StatusMenuStates::operator==(const StatusMenuStates& other) const {
  return settingBackupShown == other.settingBackupShown && messageShown == other.messageShown &&
         syncShown == other.syncShown && std::strcmp(stopResumeSyncTitle, other.stopResumeSyncTitle) == 0 &&
         cleanupShown == other.cleanupShown && cleanupEnabled == other.cleanupEnabled;
}

StatusMenuStates statusMenuStates(const StatusMenuContext& context) {
  const auto off = [&context](const char* id) { return context.baseSettings.value(id) == "disable"; };
  StatusMenuStates states;
  states.settingBackupShown = !off("configuration");
  states.messageShown = !off("notice");
  states.syncShown = !off("file_sync");
  states.stopResumeSyncTitle = context.syncRunning ? "stopSyncMenuItemTitle" : "resumeStopMenuItemTitle";
  states.cleanupShown = context.storageType == 1;
  states.cleanupEnabled = !states.cleanupShown || (context.syncMode != 1 && context.backupMode != 1);
  return states;
}

}  // namespace kc
