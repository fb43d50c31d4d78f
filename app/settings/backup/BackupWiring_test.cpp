// The backup's "is running" check reaches the cleanup and the engine's storage backend.
#include "backup/BackupWiring.h"

#include <gtest/gtest.h>

#include "CleanupManager.h"
#include "OrvantaHooks.h"
#include "backup/BackupManager.h"

namespace kc {
namespace {

// Answers whether the backup counts as running, from inside a run (at its first balloon).
class AskingShell : public BackupShellHooks {
 public:
  void showDeskTopMessage(const QString&, const QString&, int) override {
    if (!askedDuringRun) askedDuringRun = OrvantaHooks::installed().isSettingsBackupRunning();
  }
  std::optional<bool> askedDuringRun;
};

TEST(BackupWiringTest, TheEngineBackendSeesTheSharedBackupRun) {
  installSyncHooksWithBackup();
  const auto shell = std::make_shared<AskingShell>();
  BackupManager::sharedInstance().setHooks({shell, BackupHooks::none().browser});
  BackupManager::sharedInstance().backupWithCallback({}, QList<int>(), QList<int>(), false, true);

  EXPECT_EQ(shell->askedDuringRun, true);
  EXPECT_FALSE(OrvantaHooks::installed().isSettingsBackupRunning());
  OrvantaHooks::install({});
  BackupManager::resetSharedInstance();
  CleanupManager::resetSharedInstance();
}

}  // namespace
}  // namespace kc
