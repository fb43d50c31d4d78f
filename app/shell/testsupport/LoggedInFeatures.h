// The account logged in on the fake service through the scripted HTTP backend with the
// delegate's defaults, for tests of the program's features (ApplicationFeatures) made with a state
// that is online; a hold on one operation of the fake's Morvane service, to catch a run midway;
// and a record of a view's changes.
//
// Thread safety: LoggedInFeatures on the test's main thread; HeldOperation's release() any
// thread, the held requests wait on the fake's threads.
#pragma once

#include <QApplication>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "AppDelegate.h"
#include "DelegateState.h"
#include "Dispatch.h"
#include "LoginRig.h"
#include "MorvaneStorage.h"
#include "testsupport/OffscreenApplication.h"

namespace kc::testing {

// Holds the requests of one operation of the fake's Morvane service until released.
class HeldOperation {
 public:
  HeldOperation(fakecloud::FakeCloud& cloud, std::string operation)
      : cloud_(cloud), operation_(std::move(operation)) {
    cloud_.Morvane().OnRequest([this](const std::string& operation) {
      if (operation != operation_) return;
      std::unique_lock lock(mutex_);
      released_.wait(lock, [this] { return open_; });
    });
  }
  ~HeldOperation() {
    release();
    cloud_.Morvane().OnRequest([](const std::string&) {});
  }
  void release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    released_.notify_all();
  }

 private:
  fakecloud::FakeCloud& cloud_;
  const std::string operation_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
};

// Appends the value when it differs from the last one: a view's changes as a test follows them.
inline void appendChange(QStringList& list, const QString& value) {
  if (list.isEmpty() || list.last() != value) list.append(value);
}

struct LoggedInFeatures {
  LoggedInFeatures() {
    AppDelegate::initialize();
    LoginRig::storeCredentials();
    loggedIn = rig.setup.loginWithAuto(true);
    Dispatch::waitForGlobalQueue();
    rig.cloud.mainQueue().drain();
    state->onlineFlag = true;
  }

  QApplication& application = offscreenApplication();
  LoginRig rig{MorvaneStorage::kStorageType};
  bool loggedIn = false;
  const std::shared_ptr<DelegateState> state = std::make_shared<DelegateState>();
};

}  // namespace kc::testing
