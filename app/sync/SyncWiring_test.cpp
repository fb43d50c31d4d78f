// The hooks installSyncHooks() installs reach the shared sync as it is when they are called.
#include "SyncWiring.h"

#include <gtest/gtest.h>

#include "OrvantaHooks.h"
#include "SyncManager.h"

namespace kc {
namespace {

class SyncWiringTest : public ::testing::Test {
 protected:
  ~SyncWiringTest() override {
    OrvantaHooks::install({});
    SyncManager::resetSharedInstance();
  }
};

TEST_F(SyncWiringTest, TheEngineBackendAsksAndStopsTheSharedSync) {
  installSyncHooks({[] { return true; }, {}});
  SyncManager::resetSharedInstance();  // the hooks look the instance up when called
  const OrvantaHooks hooks = OrvantaHooks::installed();
  ASSERT_TRUE(hooks.isFolderSyncRunning && hooks.cancelFolderSync && hooks.isSettingsBackupRunning);
  EXPECT_FALSE(hooks.isFolderSyncRunning());
  EXPECT_TRUE(hooks.isSettingsBackupRunning());

  hooks.cancelFolderSync();
  EXPECT_TRUE(SyncManager::sharedInstance().cancelFlag());
}

TEST_F(SyncWiringTest, WithoutABackupTheEngineBackendSeesNone) {
  installSyncHooks();
  EXPECT_FALSE(OrvantaHooks::installed().isSettingsBackupRunning);
}

}  // namespace
}  // namespace kc
