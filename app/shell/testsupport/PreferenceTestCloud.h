// An account logged in on the fake service with the given storage type (1 through the engine, 2
// through the scripted HTTP backend), with the delegate's defaults, and the preferences window's
// controller made over two recording pages and a recording status item, loaded (awakeFromNib) and
// online. Storage type 1 starts the engine: its test program takes the CTest lock "engine_port".
//
// Verbs: setBaseSetting() changes one base setting and fetches them again, as a login does;
// settle() runs what the pool's work posted to the main queue; newAlerts() gives the alerts shown
// since it was last asked.
//
// Thread safety: make, use and destroy it on the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "AlertKeys.h"
#include "AppDelegate.h"
#include "DelegateState.h"
#include "LoginRig.h"
#include "OffscreenApplication.h"
#include "PreferenceWinController.h"
#include "RecordingPreferencePage.h"
#include "RecordingStatusDisplay.h"

namespace kc::testing {

class PreferenceTestCloud {
 public:
  explicit PreferenceTestCloud(int storageType) : login_(storageType) {
    AppDelegate::initialize();
    UserDefaults::standardUserDefaults().setBool(true, "firstRestoreFlag");  // no first-run offer
    LoginRig::storeCredentials();
    EXPECT_TRUE(login_.setup.loginWithAuto(true));
    settle();
    state->onlineFlag = true;
    window.awakeFromNib();
  }

  ShellTestCloud& cloud() { return login_.cloud; }
  const AppLog::Capture& log() const { return login_.cloud.log(); }

  void setBaseSetting(const std::string& id, const std::string& status) {
    cloud().updateProfile([&](fakecloud::AccountProfile& profile) {
      for (auto& [settingId, value] : profile.baseSettings)
        if (settingId == id) value = status;
    });
    ASSERT_EQ(Server::sharedInstance().getBaseSettingInfo(), std::nullopt);
  }
  void settle() {
    do Dispatch::waitForGlobalQueue();
    while (cloud().mainQueue().drain() != 0);
  }
  QStringList newAlerts() {
    const QStringList all = alertKeys(cloud().alerts());
    const QStringList fresh = all.mid(alertsSeen_);
    alertsSeen_ = int(all.size());
    return fresh;
  }

 private:
  QApplication& app_ = offscreenApplication();
  LoginRig login_;
  int alertsSeen_ = 0;

 public:
  const std::shared_ptr<DelegateState> state = std::make_shared<DelegateState>();
  const std::shared_ptr<RecordingStatusDisplay> status = std::make_shared<RecordingStatusDisplay>();
  RecordingPreferencePage syncPage;
  RecordingPreferencePage backupPage;
  PreferenceWinController window{state, status, syncPage, backupPage,
                                 QCoreApplication::applicationFilePath()};
};

}  // namespace kc::testing
