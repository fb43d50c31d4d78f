// The fake service with nothing logged in yet, for the tests of the login and the account
// set-up: a first start's environment (FirstStartTestCloud) with both real backends registered,
// the working key loaded, and log lines and browser openings recorded as well.
//
// The engine listens on the fixed command port: a test program whose cases log the engine's
// storage (type 1) in takes the CTest resource lock "engine_port".
//
// Thread safety: as FirstStartTestCloud; the log capture also takes the lines of other threads.
#pragma once

#include <gtest/gtest.h>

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
#include "FirstStartTestCloud.h"
#include "MorvaneStorage.h"
#include "OrvantaStorage.h"
#include "OrvantaTestCloud.h"
#include "ProcessExit.h"
#include "Server.h"
#include "ShellFeatures.h"
#include "Storage.h"
#include "TestEnvironment.h"
#include "ThumbnailFileManager.h"
#include "UserDefaults.h"
#include "VentrixAPI.h"
#include "testsupport/RecordingServerHooks.h"

namespace kc::testing {

class ShellTestCloud : public FirstStartTestCloud {
 public:
  explicit ShellTestCloud(int storageType) : FirstStartTestCloud(storageType) {
    Storage::registerBackend(OrvantaStorage::kStorageType,
                             OrvantaStorage::backend(std::make_shared<RecordingSyncAndBackup>()));
    Storage::registerBackend(MorvaneStorage::kStorageType, MorvaneStorage::backend());
    Server::sharedInstance().setHooks(serverHooks_);
    Crypt::sharedInstance().loadWorkingKey(UserDefaults::standardUserDefaults());
  }

  fakecloud::AccountWebServer& account() { return cloud().Account(); }
  fakecloud::AccountModel& model() { return cloud().Model(); }
  void updateProfile(const std::function<void(fakecloud::AccountProfile&)>& change) {
    account().Handler().UpdateProfile(change);
  }
  RecordingServerHooks& serverHooks() { return *serverHooks_; }
  const AppLog::Capture& log() const { return log_; }
  QString homePath(const QString& name) const {
    return QString::fromStdString(home().path().string()) + u'/' + name;
  }

  // The web API calls in the order the fake received them.
  std::vector<std::string> calls() {
    std::vector<std::string> names;
    for (const fakecloud::AccountRequest& request : account().Requests()) names.push_back(request.call);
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
  std::shared_ptr<RecordingServerHooks> serverHooks_ = std::make_shared<RecordingServerHooks>();
  AppLog::Capture log_;
};

}  // namespace kc::testing
