// A logged-in account for the tests of the storage layer: a private home, the bundle's
// resources, the fake account web server on a loopback port, and the shared Server logged in
// with its contract (the storage capacity), storage ticket and the cloud file key fetched.
// Alerts are recorded and the process exit is recorded instead of ending the test. Everything
// shared is reset on leaving.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "AccountWebServer.h"
#include "Alerts.h"
#include "Bundle.h"
#include "Crypt.h"
#include "Dispatch.h"
#include "ProcessExit.h"
#include "Server.h"
#include "Storage.h"
#include "TestEnvironment.h"
#include "ThumbnailFileManager.h"
#include "UserDefaults.h"

namespace kc::testing {

class StorageTestAccount {
 public:
  static inline const QString kLoginID = QStringLiteral("kcuser");
  static inline const QString kPassword = QStringLiteral("kcpass");

  explicit StorageTestAccount(int storageType = 1) : web_(model_) {
    web_.Handler().UpdateProfile(
        [storageType](fakecloud::AccountProfile& profile) { profile.storageType = storageType; });
    EXPECT_TRUE(web_.Start());
    apiURL_.emplace("KESTRUM_INFO_userSiteWebAPIURL", web_.Url());
    Dispatch::setMainQueue(mainQueue_);
    alerts_ = ScriptedAlerts::install();
    ProcessExit::setHook([this](int status) { exits_.push_back(status); });
    Crypt::sharedInstance().loadWorkingKey(UserDefaults::standardUserDefaults());
    EXPECT_EQ(server().login(kLoginID, kPassword), std::nullopt);
    EXPECT_EQ(server().getStorageTicket(), std::nullopt);
    EXPECT_EQ(server().getSecretKey(), std::nullopt);
    EXPECT_EQ(server().getContractInfo(), std::nullopt);  // the capacity uploads are held to
  }
  ~StorageTestAccount() {
    Dispatch::waitForGlobalQueue();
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
  StorageTestAccount(const StorageTestAccount&) = delete;
  StorageTestAccount& operator=(const StorageTestAccount&) = delete;

  static Server& server() { return Server::sharedInstance(); }
  fakecloud::AccountModel& model() { return model_; }
  fakecloud::AccountWebServer& web() { return web_; }
  ScriptedAlerts& alerts() { return *alerts_; }
  // The main thread's queue; the test's thread runs it.
  ManualMainQueue& mainQueue() { return *mainQueue_; }
  // The statuses the code under test tried to end the process with.
  const std::vector<int>& exits() const { return exits_; }
  const TempHome& home() const { return home_; }
  // Sends the later web API calls to another address (an unreachable one: "no network").
  void setWebAPIURL(const std::string& url) {
    apiURL_.reset();
    apiURL_.emplace("KESTRUM_INFO_userSiteWebAPIURL", url);
  }

 private:
  TempHome home_;
  ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  fakecloud::AccountModel model_{24680, "kcuser"};
  fakecloud::AccountWebServer web_;
  std::optional<ScopedEnv> apiURL_;
  std::shared_ptr<ManualMainQueue> mainQueue_ = std::make_shared<ManualMainQueue>();
  std::shared_ptr<ScriptedAlerts> alerts_;
  std::vector<int> exits_;
};

}  // namespace kc::testing
