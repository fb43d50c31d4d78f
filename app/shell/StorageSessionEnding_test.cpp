// The application's answer when the storage layer reports the end of the account's storage
// session: the work stops on the reporting worker, the alert comes on the main thread, and the
// process ends.
#include "StorageSessionEnding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "AppLog.h"
#include "Dispatch.h"
#include "Storage.h"
#include "SyncManager.h"
#include "testsupport/MemoryStorage.h"
#include "testsupport/StorageTestAccount.h"

namespace kc {
namespace {

using namespace std::chrono_literals;
using testing::MemoryCloud;
using testing::MemoryStorage;

// Alerts answered by the account's script, each noting whether it came on the main thread and
// what `look` saw at that moment.
class WatchedAlerts : public Alerts {
 public:
  WatchedAlerts(ScriptedAlerts& script, std::function<void()> look)
      : script_(script), look_(std::move(look)) {}
  int runModal(const AlertRequest& request) override {
    onMainThread.push_back(Dispatch::isMainThread());
    look_();
    return script_.runModal(request);
  }
  std::vector<bool> onMainThread;

 private:
  ScriptedAlerts& script_;
  const std::function<void()> look_;
};

// A logged-in account on an in-memory backend, with the application's session handling installed.
struct EndingRig {
  EndingRig() {
    MemoryStorage::install(cloud);
    Storage::setHooks(std::make_shared<StorageSessionEnding>());
  }
  ~EndingRig() { SyncManager::resetSharedInstance(); }

  // Runs `report` on a worker, as a storage operation meets the end there, and the main thread's
  // queue until the worker is through; `atTheAlert` looks at the state when an alert shows.
  // Returns the alerts' threads.
  std::vector<bool> onAWorker(const std::function<void()>& report, std::function<void()> atTheAlert) {
    const auto alerts = std::make_shared<WatchedAlerts>(account.alerts(), std::move(atTheAlert));
    Alerts::setCurrent(alerts);
    std::atomic<bool> done{false};
    std::thread worker([&] {
      report();
      done = true;
    });
    EXPECT_TRUE(account.mainQueue().waitForTask(30s));
    EXPECT_FALSE(done) << "the worker waits for the main thread";
    EXPECT_TRUE(account.mainQueue().drainUntil([&] { return done.load(); }, 30s));
    worker.join();
    return alerts->onMainThread;
  }
  QStringList alertKeys() {
    QStringList keys;
    for (const AlertRequest& request : account.alerts().shown()) keys.append(request.messageKey);
    return keys;
  }
  static Server& server() { return testing::StorageTestAccount::server(); }

  testing::StorageTestAccount account{1};
  std::shared_ptr<MemoryCloud> cloud = std::make_shared<MemoryCloud>();
};

TEST(StorageSessionEndingTest, TheStoppedEngineStopsTheWorkThenTheAlertEndsTheProcess) {
  const struct {
    const char* what;
    int answer;
    QStringList alerts;
  } cases[] = {
      {"closed", Alerts::kDefaultButton, {"useOtherErrorMessage"}},
      // The test's account server opens no browser, so the login page is reported as failed.
      {"login page asked for", Alerts::kAlternateButton, {"useOtherErrorMessage", "userSiteFailMessage"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EndingRig rig;
    rig.server().setLoginFlag(true);
    const std::shared_ptr<Storage> running = Storage::storage();
    rig.account.alerts().answerNext(c.answer);
    AppLog::Capture log;

    const std::vector<bool> onMainThread = rig.onAWorker(
        [] { Storage::raiseSessionEnd(StorageSessionEnd::EngineStopped); },
        [&] {
          EXPECT_FALSE(SyncManager::sharedInstance().syncOnce({}).completed);
          EXPECT_TRUE(running->cancelFlag());
          EXPECT_FALSE(rig.server().loginFlag());
        });
    EXPECT_EQ(onMainThread, std::vector<bool>(std::size_t(c.alerts.size()), true));
    EXPECT_EQ(rig.alertKeys(), c.alerts);
    EXPECT_EQ(rig.account.exits(), std::vector<int>{-1});
    EXPECT_TRUE(rig.server().authKey().isEmpty()) << "the account is logged out";
    EXPECT_EQ(log.contains("Failed:Server::edirectLoginView"), c.answer == Alerts::kAlternateButton);
    EXPECT_TRUE(log.contains("sync start refused")) << "no sync starts any more";
  }
}

TEST(StorageSessionEndingTest, AnUnknownStorageTypeLogsOutThenTheFatalAlertEndsTheProcess) {
  EndingRig rig;
  Storage::resetBackends();
  Storage::setHooks(std::make_shared<StorageSessionEnding>());
  AppLog::Capture log;
  std::shared_ptr<Storage> made = std::make_shared<MemoryStorage>(rig.cloud);

  const std::vector<bool> onMainThread =
      rig.onAWorker([&made] { made = Storage::storage(); },
                    [&] { EXPECT_TRUE(rig.server().authKey().isEmpty()) << "logged out before the alert"; });
  EXPECT_EQ(onMainThread, std::vector<bool>{true});
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(rig.alertKeys(), QStringList{"fatalErrorMessage"});
  EXPECT_EQ(rig.account.exits(), std::vector<int>{-1});
  EXPECT_TRUE(log.contains("Invalid storage type"));
}

}  // namespace
}  // namespace kc
