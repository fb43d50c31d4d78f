// The links composeApplication() installs really connect the layers, and reach the shared
// instances as they are when called.
#include "ApplicationRoot.h"

#include <gtest/gtest.h>

#include <optional>

#include "AccountWebServer.h"
#include "AppLog.h"
#include "CleanupManager.h"
#include "OrvantaStorage.h"
#include "QtTestPrinters.h"
#include "StorageError.h"
#include "SyncManager.h"
#include "backup/BackupManager.h"
#include "testsupport/HeldCleanupRun.h"
#include "testsupport/RecordingSessionHooks.h"
#include "testsupport/StorageTestAccount.h"

namespace kc {
namespace {

// Runs `during` once, from inside a backup run (at its first balloon).
class ShellDuringBackup : public BackupShellHooks {
 public:
  explicit ShellDuringBackup(std::function<void()> during) : during_(std::move(during)) {}
  int restoreMode() override { return 0; }
  void setBackupMode(int) override {}
  void updateMenuTooltip() override {}
  void updateMenuIcon() override {}
  void menuItemNeedsDisplay() override {}
  void updateBackupDate() override {}
  void showDeskTopMessage(const QString&, const QString&, int) override {
    if (during_) std::exchange(during_, nullptr)();
  }

 private:
  std::function<void()> during_;
};

class ApplicationRootTest : public ::testing::Test {
 protected:
  ~ApplicationRootTest() override {
    Dispatch::waitForGlobalQueue();
    BackupManager::resetSharedInstance();
    CleanupManager::resetSharedInstance();
    SyncManager::resetSharedInstance();
  }

  // The engine's backend as the factory makes it for this account (storage type 1).
  static std::shared_ptr<OrvantaStorage> engineStorage() {
    return std::dynamic_pointer_cast<OrvantaStorage>(Storage::storage());
  }
  static void backUp() {
    BackupManager::sharedInstance().backupWithCallback({}, QList<int>(), QList<int>(), false, true);
  }

  testing::StorageTestAccount account_{1};
};

TEST_F(ApplicationRootTest, TheEngineBackendAsksTheSharedSyncAndBackup) {
  composeApplication({});
  SyncManager::resetSharedInstance();  // the links look the instance up when called
  const std::shared_ptr<OrvantaStorage> storage = engineStorage();
  ASSERT_TRUE(storage);
  EXPECT_FALSE(storage->hooks().isFolderSyncRunning());
  EXPECT_FALSE(storage->hooks().isSettingsBackupRunning());
  EXPECT_TRUE(account_.exits().empty());
}

TEST_F(ApplicationRootTest, TheStorageSessionEndReachesTheShell) {
  ShellServices shell;
  const auto session = std::make_shared<testing::RecordingSessionHooks>();
  shell.storageSession = session;
  composeApplication(shell);
  Storage::raiseSessionEnd(StorageSessionEnd::EngineStopped);
  EXPECT_EQ(session->raised(), std::vector<StorageSessionEnd>{StorageSessionEnd::EngineStopped});
}

TEST_F(ApplicationRootTest, AFailedLoginStopsTheSyncAndTheStorageOperations) {
  composeApplication({});
  const std::shared_ptr<Storage> running = Storage::storage();
  account_.web().FailNext("login", fakecloud::AccountFault::Status(102));
  AppLog::Capture log;
  EXPECT_EQ(account_.server().login(testing::StorageTestAccount::kLoginID, "wrong"),
            (Error{StorageDomain::kServer, 102, "The account server refused the request (status 102)."}));
  EXPECT_TRUE(log.contains("begin cancel"));
  EXPECT_TRUE(running->cancelFlag());
}

// A running backup keeps the engine's backend from stopping and the cleanup from starting; a
// running cleanup keeps the backup from starting.
TEST_F(ApplicationRootTest, TheBackupAndTheCleanupSeeEachOtherRun) {
  std::optional<bool> engineSawBackup;
  AppLog::Capture log;
  ShellServices shell;
  shell.backupShell = std::make_shared<ShellDuringBackup>([&] {
    engineSawBackup = engineStorage()->hooks().isSettingsBackupRunning();
    CleanupManager::sharedInstance().cleanup();
    Dispatch::waitForGlobalQueue();
  });
  composeApplication(shell);
  backUp();
  EXPECT_EQ(engineSawBackup, true);
  EXPECT_FALSE(engineStorage()->hooks().isSettingsBackupRunning());
  EXPECT_TRUE(log.contains("Failed:Cleanup Break for Backup Running"));

  {
    testing::HeldCleanupRun cleanup(CleanupManager::sharedInstance());
    backUp();
    EXPECT_TRUE(BackupManager::sharedInstance().backupErrorFlag());
  }
  EXPECT_TRUE(log.contains("Failed:Backup Break for Cleanup Running"));
}

}  // namespace
}  // namespace kc
