// The fake service with nothing logged in yet, for the tests of the login and the account
// set-up: a private home, the bundle's resources, the whole fake service (account web API,
// the engine's servers, the Morvane service) with the account on the given storage type, both
// real backends registered, the working key loaded, and recorded alerts, process exits, log
// lines and browser openings. Everything shared is reset on leaving, the engine stopped.
//
// The engine listens on the fixed command port: a test program whose cases log the engine's
// storage (type 1) in takes the CTest resource lock "engine_port".
#pragma once

#include <gtest/gtest.h>

#include <QUrl>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "Crypt.h"
#include "Dispatch.h"
#include "FakeCloud.h"
#include "MorvaneStorage.h"
#include "OrvantaStorage.h"
#include "OrvantaTestCloud.h"
#include "ProcessExit.h"
#include "Server.h"
#include "ServerHooks.h"
#include "ShellFeatures.h"
#include "Storage.h"
#include "TestEnvironment.h"
#include "ThumbnailFileManager.h"
#include "UserDefaults.h"
#include "VentrixAPI.h"

namespace kc::testing {

// The server's hooks with the browser replaced: records each address and answers `opens`.
struct RecordingServerHooks : ServerHooks {
  bool opens = true;
  std::vector<QUrl> opened;

  void cancelFolderSync() override {}
  void cancelStorageOperations() override {}
  bool openURL(const QUrl& url) override {
    opened.push_back(url);
    return opens;
  }
};

// Counts what the login asks of the later windows.
struct RecordingShellFeatures : ShellFeatures {
  int toolbarUpdates = 0;
  int restoreWindows = 0;

  void newWindowMenuAction() override {}
  void reopen() override {}
  void startTimer(ShellTimer) override {}
  void showStatusItem() override {}
  void removeStatusItem() override {}
  void updateToolbar() override { ++toolbarUpdates; }
  void showRestoreWindow() override { ++restoreWindows; }
  void closeWindowsForQuit() override {}
};

class ShellTestCloud {
 public:
  static inline const QString kLoginID = QStringLiteral("kcuser");
  static inline const QString kPassword = QStringLiteral("kcpass");

  explicit ShellTestCloud(int storageType) {
    EXPECT_TRUE(cloud_.Start()) << cloud_.StartFailure();
    account().Handler().UpdateProfile(
        [storageType](fakecloud::AccountProfile& profile) { profile.storageType = storageType; });
    apiURL_.emplace("KESTRUM_INFO_userSiteWebAPIURL", account().Url());
    Dispatch::setMainQueue(mainQueue_);
    alerts_ = ScriptedAlerts::install();
    ProcessExit::setHook([this](int status) { exits_.push_back(status); });
    Storage::registerBackend(1, OrvantaStorage::backend(std::make_shared<RecordingSyncAndBackup>()));
    Storage::registerBackend(MorvaneStorage::kStorageType, MorvaneStorage::backend());
    Server::sharedInstance().setHooks(serverHooks_);
    Crypt::sharedInstance().loadWorkingKey(UserDefaults::standardUserDefaults());
  }
  ~ShellTestCloud() {
    Dispatch::waitForGlobalQueue();
    API_Release(0);  // stops the engine whatever state the test left it in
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
  ShellTestCloud(const ShellTestCloud&) = delete;
  ShellTestCloud& operator=(const ShellTestCloud&) = delete;

  fakecloud::FakeCloud& cloud() { return cloud_; }
  fakecloud::AccountWebServer& account() { return cloud_.Account(); }
  fakecloud::AccountModel& model() { return cloud_.Model(); }
  void updateProfile(const std::function<void(fakecloud::AccountProfile&)>& change) {
    account().Handler().UpdateProfile(change);
  }
  ManualMainQueue& mainQueue() { return *mainQueue_; }
  ScriptedAlerts& alerts() { return *alerts_; }
  RecordingServerHooks& serverHooks() { return *serverHooks_; }
  const AppLog::Capture& log() const { return log_; }
  // The statuses the code under test tried to end the process with.
  const std::vector<int>& exits() const { return exits_; }
  const TempHome& home() const { return home_; }
  QString homePath(const QString& name) const {
    return QString::fromStdString(home_.path().string()) + u'/' + name;
  }

  // The web API calls in the order the fake received them.
  std::vector<std::string> calls() {
    std::vector<std::string> names;
    for (const fakecloud::AccountRequest& request : cloud_.Account().Requests())
      names.push_back(request.call);
    return names;
  }
  // The calls received after the first request of `call`.
  std::vector<std::string> callsAfter(const std::string& call) {
    std::vector<std::string> all = calls();
    auto at = std::find(all.begin(), all.end(), call);
    return at == all.end() ? std::vector<std::string>{} : std::vector<std::string>(at + 1, all.end());
  }

  // Stores what a successful login with the box on would have stored.
  static void storeSecret(const QString& key, const QString& value) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(Crypt::sharedInstance().encrypt(value), key);
    defaults.synchronize();
  }
  static QString storedSecret(const QString& key) {
    return Crypt::sharedInstance().decrypt(UserDefaults::standardUserDefaults().dataForKey(key));
  }

 private:
  TempHome home_;
  ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  fakecloud::FakeCloud cloud_;
  std::optional<ScopedEnv> apiURL_;
  std::shared_ptr<ManualMainQueue> mainQueue_ = std::make_shared<ManualMainQueue>();
  std::shared_ptr<ScriptedAlerts> alerts_;
  std::shared_ptr<RecordingServerHooks> serverHooks_ = std::make_shared<RecordingServerHooks>();
  AppLog::Capture log_;
  std::vector<int> exits_;
};

}  // namespace kc::testing
