// A first start of the application on a fresh home against the whole fake service: the bundle's
// resources, the fake's account web API (also serving the terms of use) and its storage
// servers, the account of the given storage type, a manual main queue, recorded alerts and
// process exits, and no secret service (the password is stored in the settings file, never in
// the keyring of a desktop the tests happen to run in). Nobody is logged in, no backend registered and no key
// made: the application's delegate does that. Everything shared is reset on leaving, the engine stopped.
//
// Storage type 1 starts the engine, which listens on the fixed command port: such a test program
// takes the CTest resource lock "engine_port".
//
// Thread safety: make, use and destroy it on the test's main thread; the fake's servers run on
// threads of their own behind their own locks.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Alerts.h"
#include "Bundle.h"
#include "CleanupManager.h"
#include "Crypt.h"
#include "Dispatch.h"
#include "FSEventManager.h"
#include "FakeCloud.h"
#include "ProcessExit.h"
#include "Server.h"
#include "Storage.h"
#include "SyncManager.h"
#include "TestEnvironment.h"
#include "ThumbnailFileManager.h"
#include "UserDefaults.h"
#include "VentrixAPI.h"
#include "backup/BackupManager.h"
#include "testsupport/NoSessionBus.h"

namespace kc::testing {

class FirstStartTestCloud {
 public:
  static inline const QString kLoginID = QStringLiteral("kcuser");
  static inline const QString kPassword = QStringLiteral("kcpass");

  explicit FirstStartTestCloud(int storageType) {
    EXPECT_TRUE(cloud_.Start()) << cloud_.StartFailure();
    cloud_.Account().Handler().UpdateProfile(
        [storageType](fakecloud::AccountProfile& profile) { profile.storageType = storageType; });
    siteURL_.emplace("KESTRUM_INFO_userSiteURL", cloud_.Account().Url());
    apiURL_.emplace("KESTRUM_INFO_userSiteWebAPIURL", cloud_.Account().Url());
    Dispatch::setMainQueue(mainQueue_);
    alerts_ = ScriptedAlerts::install();
    ProcessExit::setHook([this](int status) { exits_.push_back(status); });
  }
  ~FirstStartTestCloud() {
    Dispatch::waitForGlobalQueue();
    API_Release(0);  // stops the engine (storage type 1) whatever state the test left it in
    BackupManager::resetSharedInstance();
    CleanupManager::resetSharedInstance();
    FSEventManager::resetSharedInstance();
    SyncManager::resetSharedInstance();
    Storage::resetBackends();
    ProcessExit::setHook({});
    alerts_->uninstall();
    Dispatch::setMainQueue(nullptr);
    Server::resetSharedInstance();
    ThumbnailFileManager::resetSharedInstance();
    UserDefaults::resetStandardUserDefaults();
    Crypt::resetSharedInstance();
    Bundle::resetMainBundle();
  }
  FirstStartTestCloud(const FirstStartTestCloud&) = delete;
  FirstStartTestCloud& operator=(const FirstStartTestCloud&) = delete;

  fakecloud::FakeCloud& cloud() { return cloud_; }
  fakecloud::AccountWebServer& web() { return cloud_.Account(); }
  ManualMainQueue& mainQueue() { return *mainQueue_; }
  ScriptedAlerts& alerts() { return *alerts_; }
  // The statuses the code under test tried to end the process with.
  const std::vector<int>& exits() const { return exits_; }
  const TempHome& home() const { return home_; }

  // What an earlier run left: the terms agreed, an installation key, and the login ID and
  // password saved with it (for the automatic login).
  static void storeAgreedCredentials() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    Crypt& crypt = Crypt::sharedInstance();
    crypt.loadWorkingKey(defaults);
    defaults.setBool(true, "agreementFlag");
    defaults.setObject(crypt.encrypt(kLoginID), "loginID");
    defaults.setObject(crypt.encrypt(kPassword), "password");
    defaults.synchronize();
  }

 private:
  TempHome home_;
  NoSessionBus noSecretService_;
  ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  fakecloud::FakeCloud cloud_;
  std::optional<ScopedEnv> siteURL_;
  std::optional<ScopedEnv> apiURL_;
  std::shared_ptr<ManualMainQueue> mainQueue_ = std::make_shared<ManualMainQueue>();
  std::shared_ptr<ScriptedAlerts> alerts_;
  std::vector<int> exits_;
};

}  // namespace kc::testing
