// Which items of the status menu show, which may be chosen and what the sync item says, worked
// out before each display from the account's base settings, what its backend offers and what runs
// now.
// Only the exact base-setting value "disable" switches a feature off; a missing one does not.
//
//   settings backup and its separator   shown and enabled unless "configuration" is "disable"
//   messages                            shown and enabled unless "notice" is "disable"
//   stop/resume sync, the sync status   shown unless "file_sync" is "disable"; the title is
//   item and their separator            "stopSyncMenuItemTitle" while a sync runs, else
//                                       "resumeStopMenuItemTitle"
//   cleanup and its separator           shown only where the backend offers it, and then disabled
//                                       while a sync or a settings backup runs or a cloud file
//                                       window transfers files
// Every other item is enabled always. What runs is read from the record of running work.
//
// Thread safety: a pure function; any thread.
#pragma once

#include "BaseSettings.h"

namespace kc {

struct StatusMenuContext {
  BaseSettingMap baseSettings;
  // The account's backend offers the cleanup (StorageTraits::offersCleanup).
  bool cleanupOffered = false;
  bool syncRunning = false;
  bool backupRunning = false;
  bool browserTransferRunning = false;
};

struct StatusMenuStates {
  bool settingBackupShown = true;
  bool messageShown = true;
  bool syncShown = true;
  // The string table's key of the stop/resume item's title.
  const char* stopResumeSyncTitle = "resumeStopMenuItemTitle";
  bool cleanupShown = true;
  bool cleanupEnabled = true;
};

StatusMenuStates statusMenuStates(const StatusMenuContext& context);

}  // namespace kc
