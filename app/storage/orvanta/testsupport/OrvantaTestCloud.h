// The whole chain under the engine's storage backend for its tests: a private home, the
// bundle's resources, the fake service (account web API, metadata, file-open and storage
// servers on one account), the shared Server logged in with its storage ticket and file key, the
// backend registered for storage type 1 and, once login() ran, the engine started in this process
// and negotiated. Alerts and process exits are recorded; the sync and backup hooks are a
// recording stand-in handed to the backend. Everything shared is reset on leaving, the engine stopped.
//
// The engine listens on the fixed command port, so tests using this take the CTest resource
// lock "engine_port".
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Alerts.h"
#include "Bundle.h"
#include "Crypt.h"
#include "Dispatch.h"
#include "FakeCloud.h"
#include "OrvantaStorage.h"
#include "ProcessExit.h"
#include "Server.h"
#include "Storage.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "VentrixAPI.h"

namespace kc::testing {

// The folder sync and settings backup as the backend sees them: flags a test raises and lowers,
// and a count of the looks at them. Thread-safe.
struct RecordingSyncAndBackup : OrvantaHooks {
  std::atomic<bool> syncRunning{false};
  std::atomic<bool> backupRunning{false};
  std::atomic<int> looks{0};

  bool isFolderSyncRunning() override {
    ++looks;
    return syncRunning.load();
  }
  bool isSettingsBackupRunning() override { return backupRunning.load(); }
};

class OrvantaTestCloud {
 public:
  static inline const QString kLoginID = QStringLiteral("kcuser");
  static inline const QString kPassword = QStringLiteral("kcpass");

  OrvantaTestCloud() {
    EXPECT_TRUE(cloud_.Start());
    cloud_.Account().Handler().UpdateProfile(
        [](fakecloud::AccountProfile& profile) { profile.storageType = 1; });
    apiURL_.emplace("KESTRUM_INFO_userSiteWebAPIURL", cloud_.Account().Url());
    Dispatch::setMainQueue(mainQueue_);
    alerts_ = ScriptedAlerts::install();
    ProcessExit::setHook([this](int status) { exits_.push_back(status); });
    Storage::registerBackend(OrvantaStorage::kStorageType, OrvantaStorage::backend(syncAndBackup_));
    Crypt::sharedInstance().loadWorkingKey(UserDefaults::standardUserDefaults());
    EXPECT_EQ(server().login(kLoginID, kPassword), std::nullopt);
    EXPECT_EQ(server().getStorageTicket(), std::nullopt);
    EXPECT_EQ(server().getSecretKey(), std::nullopt);
  }
  ~OrvantaTestCloud() {
    Dispatch::waitForGlobalQueue();
    // Stops the engine whatever state the test left the library in.
    API_Release(0);
    OrvantaStorage::setLogoutWaitLimit({});
    Storage::resetBackends();
    ProcessExit::setHook({});
    alerts_->uninstall();
    Dispatch::setMainQueue(nullptr);
    Server::resetSharedInstance();
    UserDefaults::resetStandardUserDefaults();
    Crypt::resetSharedInstance();
    Bundle::resetMainBundle();
  }
  OrvantaTestCloud(const OrvantaTestCloud&) = delete;
  OrvantaTestCloud& operator=(const OrvantaTestCloud&) = delete;

  static Server& server() { return Server::sharedInstance(); }
  fakecloud::FakeCloud& cloud() { return cloud_; }
  fakecloud::AccountModel& model() { return cloud_.Model(); }
  RecordingSyncAndBackup& syncAndBackup() { return *syncAndBackup_; }
  ScriptedAlerts& alerts() { return *alerts_; }
  // The statuses the code under test tried to end the process with.
  const std::vector<int>& exits() const { return exits_; }

 private:
  TempHome home_;
  ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  fakecloud::FakeCloud cloud_;
  std::optional<ScopedEnv> apiURL_;
  std::shared_ptr<ManualMainQueue> mainQueue_ = std::make_shared<ManualMainQueue>();
  std::shared_ptr<ScriptedAlerts> alerts_;
  std::vector<int> exits_;
  std::shared_ptr<RecordingSyncAndBackup> syncAndBackup_ = std::make_shared<RecordingSyncAndBackup>();
};

}  // namespace kc::testing
