// The in-progress flag of a settings restore or import (BackupManager's inRestoreFlag or
// inImportFlag), held for one run: claimed under the backup manager's backupLock unless a settings
// backup runs, and released under it when the claim goes. A refused claim shows
// "confirmDialogTitle" / "backupRunningConfirmMessage" / "ok" and sets nothing. While the flag is
// held, the automatic backup waits.
//
// Thread safety: claim() on the main thread (the refusal is an alert); the flags are touched only
// under backupLock.
#pragma once

#include <memory>

#include "backup/BackupManager.h"

namespace kc {

class SettingsRunClaim {
 public:
  using FlagSetter = void (BackupManager::*)(bool);

  // Null after the refusal.
  static std::unique_ptr<SettingsRunClaim> claim(FlagSetter setFlag);
  ~SettingsRunClaim();
  SettingsRunClaim(const SettingsRunClaim&) = delete;
  SettingsRunClaim& operator=(const SettingsRunClaim&) = delete;

 private:
  explicit SettingsRunClaim(FlagSetter setFlag) : setFlag_(setFlag) {}

  const FlagSetter setFlag_;
};

}  // namespace kc
