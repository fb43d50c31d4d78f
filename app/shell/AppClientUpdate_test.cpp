// The client update on an account logged in on the fake service through the scripted HTTP
// backend: the order of versions and the installer's file name as tables; the daily check's
// guards and its silence; the check on demand's answers, also through the status menu; and the
// installer's download from the fake under the real modal loop, its Cancel, its saving and its
// opening.
#include "AppClientUpdate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "AppDelegate.h"
#include "ClientVersionOrder.h"
#include "DelegateState.h"
#include "FileManagerUtil.h"
#include "ProgressWinController.h"
#include "QtTestPrinters.h"
#include "StatusMenu.h"
#include "UpdateDownload.h"
#include "UpdateSource.h"
#include "UpdateTick.h"
#include "backup/BackupManager.h"
#include "testsupport/AlertKeys.h"
#include "testsupport/DebianPackageBuild.h"
#include "testsupport/HeldCleanupRun.h"
#include "testsupport/HeldRuns.h"
#include "testsupport/LoginRig.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

const QString kFound = "updaterInformationMessage/foundUpdaterMessage/yes/no";
const QString kNotFound = "confirmDialogTitle/notFoundUpdaterMessage/ok";
const QString kRefused = "errorDialogTitle/userSiteFailMessage/ok";
const QString kOffline = "errorDialogTitle/offlineErrorMessage/ok";
const QString kDownloadError = "errorDialogTitle/updaterDownloadErrorMessage/ok";
const QString kLaunchError = "errorDialogTitle/updaterLaunchErrorMessage/ok";
const QString kSourceError = "errorDialogTitle/updaterSourceErrorMessage/ok";
const QString kPackageError = "errorDialogTitle/updaterPackageErrorMessage/ok";
const QString kTooLarge = "errorDialogTitle/updaterTooLargeMessage/ok";
const std::string kInstallerPath = "/client/kestrum-cloud_1.1.0_amd64.deb";
// The offered client's package, as the service would build it.
const std::string& installerOf(const QString& package, const QString& version) {
  static std::map<std::pair<QString, QString>, std::string> built;
  std::string& bytes = built[{package, version}];
  if (bytes.empty()) bytes = testing::builtDebianPackage(package, version).toStdString();
  return bytes;
}
const std::string& offeredInstaller() { return installerOf("kestrum-cloud", "1.1.0"); }

TEST(ClientVersionOrderTest, DigitRunsCompareAsNumbersAndEqualIsAnUpdate) {
  const struct {
    const char* offered;
    const char* running;
    bool update;
  } cases[] = {
      {"1.10", "1.9", true},     {"1.9", "1.10", false}, {"1.0.0", "1.0.0", true},   {"1.0.1", "1.0.0", true},
      {"0.9.9", "1.0.0", false}, {"10.0", "9.9", true},  {"2.0.0", "10.0.0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(offersClientUpdate(c.offered, c.running), c.update) << c.offered << " against " << c.running;
}

// Only one safe name is taken from the address; anything that could leave the folder, or names
// no file, gives the fixed name.
TEST(InstallerFileNameTest, TheAddressNamesTheFileOnlyWhenItsLastComponentIsOneSafeName) {
  const QString fallback = kFallbackInstallerName;
  const struct {
    const char* address;
    QString name;
  } cases[] = {
      {"http://h/client/kestrum-cloud_1.1.0_amd64.deb", "kestrum-cloud_1.1.0_amd64.deb"},
      {"http://h/client/Kestrum%20Cloud%E2%9C%93.deb", "Kestrum Cloud\u2713.deb"},
      {"http://h/client/x.deb?name=../../y", "x.deb"},
      {"http://h/client/sub/../x.deb", "x.deb"},
      {"http://h/client/x.desktop", fallback},
      {"http://h/client/instance.sock", fallback},
      {"http://h/client/", fallback},
      {"http://h", fallback},
      {"http://h/client/..", fallback},
      {"http://h/client/.", fallback},
      {"http://h/client/%2E%2E", fallback},
      {"http://h/client/..%2F..%2Fx", fallback},
      {"http://h/client/a%2Fb", fallback},
      {"http://h/client/a%00b", fallback},
  };
  for (const auto& c : cases)
    EXPECT_EQ(installerFileName(QUrl(c.address, QUrl::StrictMode)), c.name) << c.address;
  EXPECT_EQ(installerFileName(QUrl("http://h/" + QString(256, u'a'))), fallback);
}

// Only the service's own hosts and ports, as the bundle names them, over HTTPS; plain HTTP only
// under the switch.
TEST(UpdateSourceTest, OnlyTheServicesOwnHostsOverHttpsUnlessPlainHttpIsAllowed) {
  // The bundle is read once per process: the one the other tests of the process use.
  const testing::ScopedEnv bundle("KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR);
  const testing::ScopedEnv site("KESTRUM_INFO_userSiteURL", "https://www.kestrumcloud.example");
  const testing::ScopedEnv api("KESTRUM_INFO_userSiteWebAPIURL", "http://127.0.0.1:8080");
  const struct {
    const char* address;
    bool withoutSwitch, withSwitch;
  } cases[] = {
      {"https://www.kestrumcloud.example/client/a.deb", true, true},
      {"https://WWW.KestrumCloud.example:443/a.deb", true, true},
      {"https://127.0.0.1:8080/a.deb", true, true},
      {"http://127.0.0.1:8080/a.deb", false, true},
      {"http://www.kestrumcloud.example/a.deb", false, false},
      {"https://www.kestrumcloud.example:8443/a.deb", false, false},
      {"https://www.kestrumcloud.example.elsewhere.test/a.deb", false, false},
      {"https://elsewhere.test/www.kestrumcloud.example/a.deb", false, false},
      {"https://user@www.kestrumcloud.example/a.deb", false, false},
      {"http://localhost:8080/a.deb", false, false},
      {"http://127.0.0.2:8080/a.deb", false, false},
      {"ftp://www.kestrumcloud.example/a.deb", false, false},
      {"file:///tmp/a.deb", false, false},
      {"/client/a.deb", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    const QUrl address(c.address, QUrl::StrictMode);
    {
      const testing::ScopedEnv switchOff("KESTRUM_INFO_updateAllowsHTTP", std::nullopt);
      EXPECT_EQ(isUpdateSource(address), c.withoutSwitch) << c.address;
    }
    const testing::ScopedEnv switchOn("KESTRUM_INFO_updateAllowsHTTP", "1");
    EXPECT_EQ(isUpdateSource(address), c.withSwitch) << c.address << " under the switch";
  }
  const testing::ScopedEnv switchOff("KESTRUM_INFO_updateAllowsHTTP", "0");
  EXPECT_FALSE(isUpdateSource(QUrl("http://127.0.0.1:8080/a.deb")));
}

class ClientUpdateTest : public ::testing::Test {
 protected:
  ClientUpdateTest() {
    // The application's one record: the managers mark their runs in it and the check reads it.
    SyncManager::setRunningWork(record_);
    BackupManager::setRunningWork(record_);
    CleanupManager::setRunningWork(record_);
    update_->setRunningWork(record_);
    AppDelegate::initialize();
    testing::LoginRig::storeCredentials();
    EXPECT_TRUE(rig_.setup.loginWithAuto(true));
    Dispatch::waitForGlobalQueue();
    rig_.cloud.mainQueue().drain();
    state_->onlineFlag = true;
    offer("1.1.0", kInstallerPath);
    rig_.cloud.updateProfile(
        [](fakecloud::AccountProfile& profile) { profile.clientInstaller = offeredInstaller(); });
    rig_.cloud.account().ClearLog();
  }

  // The download runs under the real modal loop, which needs Qt's main queue.
  static void useQtMainQueue() { Dispatch::setMainQueue(nullptr); }
  void offer(const std::string& version, const std::string& url) {
    rig_.cloud.updateProfile([&](fakecloud::AccountProfile& profile) {
      profile.clientVersion = version;
      profile.clientUrl = url;
    });
  }
  QString siteUrl(const std::string& path) {
    return QString::fromStdString(rig_.cloud.account().Url() + path);
  }
  QStringList alerts() { return testing::alertKeys(rig_.cloud.alerts()); }
  // The daily check as the update timer runs it: on a thread of its own, while this thread serves
  // the main queue in use until the check ends.
  bool dailyCheck() {
    std::atomic<bool> ended{false};
    bool updated = false;
    std::thread timer([&] {
      updated = update_->autoUpdate();
      ended = true;
      Dispatch::mainAsync([] {});
    });
    serveMainQueueUntil(ended);
    timer.join();
    return updated;
  }
  static void serveMainQueueUntil(const std::atomic<bool>& done) {
    const auto manual = std::dynamic_pointer_cast<ManualMainQueue>(Dispatch::mainQueue());
    while (!done) {
      if (!manual) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      } else if (manual->waitForTask(std::chrono::hours(1))) {
        manual->drain();
      }
    }
  }
  QStringList lastAlertArguments() {
    const std::vector<AlertRequest> shown = rig_.cloud.alerts().shown();
    return shown.empty() ? QStringList() : shown.back().messageArguments;
  }
  qsizetype logSize() { return rig_.cloud.log().lines().size(); }
  // The lines the update's own code logged from the line `from` on, without their source position.
  QStringList updateLog(qsizetype from = 0) {
    static const QRegularExpression position(R"(^\[AppClientUpdate\.cpp:\d+\] )");
    QStringList lines;
    for (QString line : rig_.cloud.log().lines().mid(from))
      if (line.contains(position)) lines.append(line.remove(position));
    return lines;
  }
  std::size_t versionChecks() { return rig_.cloud.account().CountOf("checkClientVersion"); }
  std::size_t installerRequests() { return rig_.cloud.account().CountOf(kInstallerPath); }
  static QString installerFolder() { return Util::temporaryDirectory() + u'/' + kInstallerFolderName; }
  static QStringList temporaryFiles() { return QDir(installerFolder()).entryList(QDir::Files); }
  void clearTemporaryFolder() {
    for (const QString& name : temporaryFiles()) QFile::remove(installerFolder() + u'/' + name);
  }

  QApplication& app_ = testing::offscreenApplication();
  testing::ScopedEnv runningVersion_{"KESTRUM_INFO_CFBundleShortVersionString", "1.0.0"};
  // The fake service speaks plain HTTP.
  testing::ScopedEnv plainHTTP_{"KESTRUM_INFO_updateAllowsHTTP", "1"};
  testing::LoginRig rig_{MorvaneStorage::kStorageType};
  const std::shared_ptr<DelegateState> state_ = std::make_shared<DelegateState>();
  const std::shared_ptr<RunningWork> record_ = RunningWork::make();
  std::vector<QUrl> opened_;
  bool opens_ = true;
  std::atomic<bool> hasInstaller_{true};
  const std::shared_ptr<AppClientUpdate> update_ = std::make_shared<AppClientUpdate>(
      state_,
      [this](const QUrl& file) {
        opened_.push_back(file);
        return opens_;
      },
      [this] { return bool(hasInstaller_); });
};

QStringList fiveLines(int online, int sync, int backup, int cleanup, int fileaccess) {
  return {QString("IsOnline:%1").arg(online), QString("SyncManager isRunning:%1").arg(sync),
          QString("BackupManager isRunning:%1").arg(backup),
          QString("CleanupManager isCleanupProc:%1").arg(cleanup),
          QString("_fileaccessMode:%1").arg(fileaccess)};
}

// While a sync, a backup, a cleanup, a browser transfer, a restore or another update check runs
// (the sync, backup, cleanup and restore as the record of running work has them), or the
// service cannot be reached, the daily check leaves its five lines and nothing else: no question
// to the account server, no alert, updateStatus as it was.
TEST_F(ClientUpdateTest, TheDailyCheckOnlyLogsWhileWorkRunsOrOffline) {
  using Holder = std::shared_ptr<void>;
  const struct {
    const char* what;
    std::function<Holder()> start;
    QStringList lines;
  } cases[] = {
      {"a sync", [] { return std::make_shared<testing::HeldSyncRun>(MorvaneStorage::kStorageType); },
       fiveLines(1, 1, 0, 0, 0)},
      {"a backup", [] { return std::make_shared<testing::HeldBackupRun>(); }, fiveLines(1, 0, 1, 0, 0)},
      {"a cleanup",
       [] { return std::make_shared<testing::HeldCleanupRun>(CleanupManager::sharedInstance()); },
       fiveLines(1, 0, 0, 1, 0)},
      {"a browser transfer",
       [this] {
         state_->fileaccessMode = 1;
         return Holder(nullptr, [this](void*) { state_->fileaccessMode = 0; });
       },
       fiveLines(1, 0, 0, 0, 1)},
      {"a restore", [this] { return std::make_shared<RunningWork::Token>(record_->hold(WorkKind::Restore)); },
       fiveLines(1, 0, 0, 0, 0)},
      {"an update check",
       [this] {
         state_->updateStatus = true;
         return Holder(nullptr, [this](void*) { state_->updateStatus = false; });
       },
       fiveLines(1, 0, 0, 0, 0)},
      {"offline",
       [this] {
         rig_.cloud.account().FailNext("/netcheck.txt", fakecloud::AccountFault::Drop(), 2);
         return Holder();
       },
       fiveLines(0, 0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const qsizetype from = logSize();
    {
      const Holder running = c.start();
      const bool statusBefore = state_->updateStatus;
      // On the timer's thread with the main queue left alone, which would let the held runs go;
      // a refusing check needs nothing from the main thread.
      bool updated = true;
      std::thread([&] { updated = update_->autoUpdate(); }).join();
      EXPECT_FALSE(updated);
      EXPECT_EQ(state_->updateStatus, statusBefore);
    }
    EXPECT_EQ(updateLog(from), c.lines);
    EXPECT_EQ(versionChecks(), 0u);
    EXPECT_EQ(alerts(), QStringList());
  }
}

// The daily check holds updateStatus while it asks the server and clears it when it ends; it says
// nothing when the query fails or offers no update.
TEST_F(ClientUpdateTest, TheDailyCheckIsSilentOnFailureAndWithoutAnUpdate) {
  std::atomic<int> queriesWithoutStatus{0};
  rig_.cloud.account().OnRequest([this, &queriesWithoutStatus](const fakecloud::AccountRequest& request) {
    if (request.call == "checkClientVersion" && !state_->updateStatus) ++queriesWithoutStatus;
  });
  const struct {
    const char* what;
    std::string version, url;
    int refusals;
  } cases[] = {
      {"refused", "1.1.0", kInstallerPath, 2},
      {"no address", "1.1.0", "", 0},
      {"a lower version", "0.9.9", kInstallerPath, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    offer(c.version, c.url);
    rig_.cloud.account().FailNext("checkClientVersion", fakecloud::AccountFault::Status(0), c.refusals);
    const qsizetype from = logSize();
    EXPECT_FALSE(dailyCheck());
    EXPECT_FALSE(state_->updateStatus);
    EXPECT_EQ(updateLog(from), fiveLines(1, 0, 0, 0, 0));
    EXPECT_EQ(alerts(), QStringList());
  }
  rig_.cloud.account().OnRequest({});
  EXPECT_GE(versionChecks(), 3u);
  EXPECT_EQ(queriesWithoutStatus, 0);
  EXPECT_EQ(installerRequests(), 0u);
}

// An update found by the daily check is offered with its version, as a question; "no" downloads nothing,
// "yes" saves the installer in the temporary folder and hands it to the opener.
TEST_F(ClientUpdateTest, TheDailyCheckOffersAnUpdateAndInstallsItOnYes) {
  useQtMainQueue();
  rig_.cloud.alerts().answerNext(Alerts::kAlternateButton);
  EXPECT_FALSE(dailyCheck());
  EXPECT_EQ(alerts(), QStringList{kFound});
  EXPECT_EQ(lastAlertArguments(), QStringList{"1.1.0"});
  EXPECT_EQ(rig_.cloud.alerts().shown().back().icon, AlertIcon::Question);
  EXPECT_EQ(installerRequests(), 0u);
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(state_->updateStatus);

  rig_.cloud.alerts().answerNext(Alerts::kDefaultButton);
  EXPECT_TRUE(dailyCheck());
  EXPECT_FALSE(state_->updateStatus);
  EXPECT_EQ(alerts(), (QStringList{kFound, kFound}));
  const QString saved = installerFolder() + "/kestrum-cloud_1.1.0_amd64.deb";
  EXPECT_EQ(opened_, std::vector<QUrl>{QUrl::fromLocalFile(saved)});
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), offeredInstaller());
  EXPECT_EQ(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Records updateStatus at each alert, then lets the scripted alerts answer.
struct StatusAtAlerts : Alerts {
  StatusAtAlerts(std::shared_ptr<DelegateState> state, std::shared_ptr<Alerts> answering)
      : state(std::move(state)), answering(std::move(answering)) {}
  int runModal(const AlertRequest& request) override {
    seen.push_back(state->updateStatus);
    return answering->runModal(request);
  }
  std::shared_ptr<DelegateState> state;
  std::shared_ptr<Alerts> answering;
  std::vector<bool> seen;
};

// The check on demand always answers: the refusal, no update (none offered, or a lower version),
// and the question for an update, equal versions and digit runs compared as numbers included.
// updateStatus is held for the whole check.
TEST_F(ClientUpdateTest, TheCheckOnDemandAlwaysAnswers) {
  const auto alerts = std::make_shared<StatusAtAlerts>(state_, Alerts::current());
  Alerts::setCurrent(alerts);
  const struct {
    const char* what;
    const char* running;
    std::string version, url;
    int refusals;
    QString alert;
  } cases[] = {
      {"refused", "1.0.0", "1.1.0", kInstallerPath, 2, kRefused},
      {"no address", "1.0.0", "1.1.0", "", 0, kNotFound},
      {"a lower version", "1.0.0", "0.9.9", kInstallerPath, 0, kNotFound},
      {"the same version", "1.0.0", "1.0.0", kInstallerPath, 0, kFound},
      {"1.10 over 1.9", "1.9", "1.10", kInstallerPath, 0, kFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedEnv running("KESTRUM_INFO_CFBundleShortVersionString", c.running);
    offer(c.version, c.url);
    rig_.cloud.account().FailNext("checkClientVersion", fakecloud::AccountFault::Status(0), c.refusals);
    const auto shownBefore = rig_.cloud.alerts().shown().size();
    rig_.cloud.alerts().answerNext(Alerts::kAlternateButton);
    update_->checkUpdateMenuAction();
    const std::vector<AlertRequest> shown = rig_.cloud.alerts().shown();
    ASSERT_EQ(shown.size(), shownBefore + 1);
    EXPECT_EQ(testing::alertKeys(rig_.cloud.alerts()).last(), c.alert);
    EXPECT_TRUE(alerts->seen.back());
    if (c.alert == kFound) {
      EXPECT_EQ(shown.back().messageArguments, QStringList{QString::fromStdString(c.version)});
    }
    EXPECT_FALSE(state_->updateStatus);
  }
  EXPECT_TRUE(rig_.cloud.log().contains("[M-00070]Failed:Server::checkClientVersion:[err=0]"));
  EXPECT_EQ(installerRequests(), 0u);
  EXPECT_TRUE(opened_.empty());
  Alerts::setCurrent(alerts->answering);
}

// "Check for Updates…" picked while the daily check's question shows (the status item takes clicks
// under a modal alert) does nothing: no second question for the same update, and updateStatus
// stays held for the daily check.
TEST_F(ClientUpdateTest, TheCheckOnDemandDoesNothingWhileTheDailyQuestionShows) {
  struct CheckingOnFirstAlert : Alerts {
    int runModal(const AlertRequest& request) override {
      if (!checked) {
        checked = true;
        update->checkUpdateMenuAction();
        statusAfterCheck = state->updateStatus;
      }
      return answering->runModal(request);
    }
    std::shared_ptr<AppClientUpdate> update;
    std::shared_ptr<DelegateState> state;
    std::shared_ptr<Alerts> answering;
    bool checked = false;
    bool statusAfterCheck = false;
  };
  const auto checking = std::make_shared<CheckingOnFirstAlert>();
  checking->update = update_;
  checking->state = state_;
  checking->answering = Alerts::current();
  Alerts::setCurrent(checking);
  rig_.cloud.alerts().answerNext(Alerts::kAlternateButton);
  rig_.cloud.alerts().answerNext(Alerts::kAlternateButton);
  const qsizetype from = logSize();
  EXPECT_FALSE(dailyCheck());
  Alerts::setCurrent(checking->answering);
  EXPECT_TRUE(checking->checked);
  EXPECT_EQ(alerts(), QStringList{kFound});
  EXPECT_TRUE(checking->statusAfterCheck);
  EXPECT_EQ(versionChecks(), 1u);
  EXPECT_TRUE(updateLog(from).join(u'\n').contains("running update"));
}

// "Check for Updates..." picked while the daily check waits for the service's answer is answered
// once the daily check ends without a question of its own: here there is no update, so the
// user hears "notFoundUpdaterMessage" and updateStatus is clear again.
TEST_F(ClientUpdateTest, TheCheckOnDemandDuringTheDailyQueryIsAnsweredWhenItEnds) {
  useQtMainQueue();
  offer("0.9.0", kInstallerPath);
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
  bool releasedByMain = false;
  QEventLoop mainLoop;
  rig_.cloud.account().OnRequest([&](const fakecloud::AccountRequest& request) {
    if (request.path != "/webapi/checkClientVersion") return;
    std::unique_lock lock(mutex);
    if (std::exchange(held, true)) return;
    QMetaObject::invokeMethod(
        &mainLoop, [&mainLoop] { mainLoop.quit(); }, Qt::QueuedConnection);
    released.wait(lock, [&] { return releasedByMain; });
  });
  std::atomic<bool> ended{false};
  std::thread timer([&] {
    EXPECT_FALSE(update_->autoUpdate());
    ended = true;
    Dispatch::mainAsync([] {});
  });
  mainLoop.exec();
  const qsizetype from = logSize();
  update_->checkUpdateMenuAction();
  EXPECT_TRUE(updateLog(from).join(u'\n').contains("running update"));
  EXPECT_TRUE(alerts().isEmpty()) << "nothing to say before the daily check ends";
  {
    std::lock_guard lock(mutex);
    releasedByMain = true;
  }
  released.notify_all();
  serveMainQueueUntil(ended);
  timer.join();
  while (alerts().isEmpty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  rig_.cloud.account().OnRequest({});
  EXPECT_EQ(alerts(), QStringList{kNotFound});
  EXPECT_EQ(versionChecks(), 2u);
  EXPECT_FALSE(state_->updateStatus);
}

// The daily check runs on the update timer's thread, where the tick runs it: while the service
// holds its answer to the connectivity check, the main thread goes on with its own work (here it
// leaves its loop); only the question comes to it.
TEST_F(ClientUpdateTest, TheMainThreadGoesOnWhileTheDailyCheckWaitsForTheService) {
  useQtMainQueue();
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
  bool releasedByMain = false;
  bool heldUntilReleased = false;
  QEventLoop mainLoop;
  rig_.cloud.account().OnRequest([&](const fakecloud::AccountRequest& request) {
    if (request.path != "/netcheck.txt") return;
    std::unique_lock lock(mutex);
    if (std::exchange(held, true)) return;
    QMetaObject::invokeMethod(
        &mainLoop, [&mainLoop] { mainLoop.quit(); }, Qt::QueuedConnection);
    // Only a main thread stuck in the check lets the bound pass.
    heldUntilReleased = released.wait_for(lock, std::chrono::seconds(60), [&] { return releasedByMain; });
  });
  rig_.cloud.alerts().answerNext(Alerts::kAlternateButton);
  UpdateTick tick(state_, update_);
  std::atomic<bool> ended{false};
  std::thread timer([&] {
    tick.run();
    ended = true;
    Dispatch::mainAsync([] {});
  });
  mainLoop.exec();
  {
    std::lock_guard lock(mutex);
    releasedByMain = true;
  }
  released.notify_all();
  serveMainQueueUntil(ended);
  timer.join();
  rig_.cloud.account().OnRequest({});
  EXPECT_TRUE(heldUntilReleased);
  EXPECT_EQ(alerts(), QStringList{kFound});
  EXPECT_FALSE(state_->updateStatus);
}

// From the status menu: refused offline without asking the server; online, "yes" installs.
TEST_F(ClientUpdateTest, TheStatusMenuRunsTheCheckOnDemandOnlyOnline) {
  useQtMainQueue();
  StatusMenuWindows windows;
  windows.clientUpdate = update_;
  StatusMenuController menu(state_, StatusDisplay::none(), windows, [](const QUrl&) { return true; });
  state_->onlineFlag = false;
  menu.items().checkUpdate->trigger();
  EXPECT_EQ(alerts(), QStringList{kOffline});
  EXPECT_EQ(versionChecks(), 0u);

  state_->onlineFlag = true;
  rig_.cloud.alerts().answerNext(Alerts::kDefaultButton);
  menu.items().checkUpdate->trigger();
  EXPECT_EQ(alerts(), (QStringList{kOffline, kFound}));
  EXPECT_EQ(opened_,
            std::vector<QUrl>{QUrl::fromLocalFile(installerFolder() + "/kestrum-cloud_1.1.0_amd64.deb")});
  EXPECT_FALSE(state_->updateStatus);
}

// Where the desktop opens packages with no package installer (a browser would only save the file
// again), the installer is saved but not opened, and a notice (not an error, not a success) says
// where it is and how to install it.
TEST_F(ClientUpdateTest, WithoutAPackageInstallerTheNoticeNamesTheSavedFile) {
  useQtMainQueue();
  hasInstaller_ = false;
  clearTemporaryFolder();
  EXPECT_FALSE(update_->execUpdate(siteUrl(kInstallerPath), "1.1.0"));
  const QString saved = installerFolder() + "/kestrum-cloud_1.1.0_amd64.deb";
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(alerts(), QStringList{"updaterInformationMessage/updaterSavedMessage/ok"});
  EXPECT_EQ(lastAlertArguments(), (QStringList{saved, "kestrum-cloud_1.1.0_amd64.deb"}));
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), offeredInstaller());
}

// The installer from the fake: saved under a name that stays in the temporary folder and opened;
// an answer other than 2xx (a missing file, an error page) and a dropped connection save and open
// nothing; a refused opening keeps the file and says so.
TEST_F(ClientUpdateTest, TheInstallerIsSavedInTheTemporaryFolderAndOpened) {
  useQtMainQueue();
  const std::string errorPagePath = "/client/error-page.deb";
  const std::string droppedPath = "/client/dropped.deb";
  rig_.cloud.account().FailNext(errorPagePath, {fakecloud::AccountFault::Kind::NotJson, 0, 503, {}});
  rig_.cloud.account().FailNext(droppedPath, fakecloud::AccountFault::Drop());
  const struct {
    const char* what;
    std::string path;
    bool opens;
    QString saved;  // empty: nothing saved
    QStringList alerts;
    QString logged;
  } cases[] = {
      {"saved and opened", kInstallerPath, true, "kestrum-cloud_1.1.0_amd64.deb", {}, {}},
      {"dot segments", "/client/sub/../x.deb", true, "x.deb", {}, {}},
      {"escaped slashes", "/client/..%2F..%2Fx", true, kFallbackInstallerName, {}, {}},
      {"not found",
       "/nowhere/kestrum-cloud.deb",
       true,
       {},
       {kDownloadError},
       "[M-00090]Failed:HttpConnection::request:timeoutSec:[HTTP status 404]"},
      {"an error page",
       errorPagePath,
       true,
       {},
       {kDownloadError},
       "[M-00090]Failed:HttpConnection::request:timeoutSec:[HTTP status 503]"},
      {"a dropped connection",
       droppedPath,
       true,
       {},
       {kDownloadError},
       "[M-00090]Failed:HttpConnection::request:timeoutSec:["},
      {"a refused opening",
       kInstallerPath,
       false,
       "kestrum-cloud_1.1.0_amd64.deb",
       {kLaunchError},
       "[M-00091]Failed:NSWorkspace::openFile:"},
  };
  const QString folder = installerFolder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearTemporaryFolder();
    opened_.clear();
    opens_ = c.opens;
    const auto alertsBefore = alerts().size();
    const qsizetype from = logSize();
    EXPECT_EQ(update_->execUpdate(siteUrl(c.path), "1.1.0"), c.alerts.isEmpty());
    EXPECT_EQ(alerts().mid(alertsBefore), c.alerts);
    if (!c.logged.isEmpty()) {
      const QString logged = updateLog(from).join(u'\n');
      EXPECT_TRUE(logged.contains(c.logged)) << logged.toStdString();
    }
    if (c.saved.isEmpty()) {
      EXPECT_EQ(temporaryFiles(), QStringList());
      EXPECT_TRUE(opened_.empty());
      continue;
    }
    EXPECT_EQ(temporaryFiles(), QStringList{c.saved});
    EXPECT_EQ(opened_, std::vector<QUrl>{QUrl::fromLocalFile(folder + u'/' + c.saved)});
    QFile file(folder + u'/' + c.saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), offeredInstaller());
  }
  // Nothing reached the folders above; the installers' folder is private.
  for (const QString& above : {folder + "/..", folder + "/../..", folder + "/../../.."})
    EXPECT_FALSE(QFileInfo::exists(above + "/x.deb"));
  EXPECT_EQ(QFileInfo(folder).permissions() &
                ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The download shows the application's progress window with the installer's name; its Cancel
// ends the download quietly, with nothing saved or opened.
TEST_F(ClientUpdateTest, ACancelledDownloadSavesNothingAndSaysNothing) {
  useQtMainQueue();
  ProgressWinController& progress = ProgressWinController::sharedInstance();
  std::vector<ProgressDisplay> shown;
  progress.setViewUpdate([&] {
    if (!progress.view().visible) return;
    shown.push_back(progress.display());
    if (shown.size() == 1) progress.cancelAction();
  });
  const qsizetype from = logSize();
  EXPECT_FALSE(update_->execUpdate(siteUrl(kInstallerPath), "1.1.0"));
  ProgressWinController::resetSharedInstance();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().title, Bundle::mainBundle().localizedString("updaterInformationMessage"));
  EXPECT_EQ(shown.back().fileName, "kestrum-cloud_1.1.0_amd64.deb");
  EXPECT_EQ(alerts(), QStringList());
  EXPECT_TRUE(updateLog(from).join(u'\n').contains("[M-00090]Failed:HttpConnection::request:timeoutSec:["));
  EXPECT_EQ(temporaryFiles(), QStringList());
  EXPECT_TRUE(opened_.empty());
}

// An update is handed over only when it came from the service's own address and is the offered
// version's package of this client: an offer over plain HTTP without the switch, on another host
// (the same server named otherwise) or redirected to another host is never downloaded from
// there; a shell script, another program's package, another version's, or one whose digest is
// not the offered one is deleted again. Each time the user is told and nothing is opened. A
// redirect within the service, and the offered package, are handed over.
TEST_F(ClientUpdateTest, OnlyTheOfferedPackageFromTheServiceIsHandedOver) {
  useQtMainQueue();
  const std::string port = std::to_string(rig_.cloud.account().Port());
  const std::string otherHost = "http://localhost:" + port;
  const std::string redirectedPath = "/client/redirected/kestrum-cloud_1.1.0_amd64.deb";
  const std::string allZeros(64, '0');
  const struct {
    const char* what;
    std::optional<std::string> plainHTTP;
    std::string url;
    std::optional<std::string> redirect;
    std::string installer;
    std::optional<std::string> sha256;
    QString alert;  // empty: handed over
  } cases[] = {
      {"plain HTTP without the switch",
       std::nullopt,
       kInstallerPath,
       {},
       offeredInstaller(),
       {},
       kSourceError},
      {"plain HTTP switched off", "0", kInstallerPath, {}, offeredInstaller(), {}, kSourceError},
      {"another host", "1", otherHost + kInstallerPath, {}, offeredInstaller(), {}, kSourceError},
      {"redirected to another host",
       "1",
       kInstallerPath,
       otherHost + redirectedPath,
       offeredInstaller(),
       {},
       kSourceError},
      {"a shell script", "1", kInstallerPath, {}, "#!/bin/sh\nrm -rf \"$HOME\"\n", {}, kPackageError},
      {"another package", "1", kInstallerPath, {}, installerOf("kestrum-tools", "1.1.0"), {}, kPackageError},
      {"another version", "1", kInstallerPath, {}, installerOf("kestrum-cloud", "1.0.9"), {}, kPackageError},
      {"another digest", "1", kInstallerPath, {}, offeredInstaller(), allZeros, kPackageError},
      {"redirected within the service", "1", kInstallerPath, redirectedPath, offeredInstaller(), {}, {}},
      {"the offered package", "1", kInstallerPath, {}, offeredInstaller(), {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::ScopedEnv plainHTTP("KESTRUM_INFO_updateAllowsHTTP", c.plainHTTP);
    clearTemporaryFolder();
    opened_.clear();
    rig_.cloud.account().ClearLog();
    offer("1.1.0", c.url);
    rig_.cloud.updateProfile([&](fakecloud::AccountProfile& profile) {
      profile.clientInstaller = c.installer;
      profile.clientSha256 = c.sha256;
    });
    if (c.redirect)
      rig_.cloud.account().FailNext(kInstallerPath, fakecloud::AccountFault::Redirect(*c.redirect));
    const auto alertsBefore = alerts().size();
    rig_.cloud.alerts().answerNext(Alerts::kDefaultButton);
    update_->checkUpdateMenuAction();
    EXPECT_FALSE(state_->updateStatus);

    const QString saved = installerFolder() + "/kestrum-cloud_1.1.0_amd64.deb";
    if (c.alert.isEmpty()) {
      EXPECT_EQ(alerts().mid(alertsBefore), QStringList{kFound});
      EXPECT_EQ(opened_, std::vector<QUrl>{QUrl::fromLocalFile(saved)});
      continue;
    }
    EXPECT_EQ(alerts().mid(alertsBefore), (QStringList{kFound, c.alert}));
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(temporaryFiles(), QStringList());
    if (c.alert == kPackageError) {
      EXPECT_EQ(lastAlertArguments(), QStringList{"1.1.0"});
    } else {
      EXPECT_EQ(rig_.cloud.account().CountOf(redirectedPath), 0u) << "nothing is fetched from elsewhere";
      EXPECT_EQ(installerRequests(), c.redirect ? 1u : 0u);
    }
  }
}

// A download larger than any package of this client is refused as it passes the cap, with the
// reason (the cap in MiB); nothing of it is kept or opened. One of exactly the cap is taken.
TEST_F(ClientUpdateTest, AnInstallerOverTheSizeCapIsRefusedWithTheReason) {
  useQtMainQueue();
  const qint64 size = qint64(offeredInstaller().size());
  const struct {
    qint64 cap;
    QStringList alerts;
  } cases[] = {
      {size - 1, {kTooLarge}},
      {size, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cap);
    clearTemporaryFolder();
    opened_.clear();
    const auto capped = std::make_shared<AppClientUpdate>(
        state_,
        [this](const QUrl& file) {
          opened_.push_back(file);
          return true;
        },
        [] { return true; }, c.cap);
    const auto alertsBefore = alerts().size();
    const qsizetype from = logSize();
    EXPECT_EQ(capped->execUpdate(siteUrl(kInstallerPath), "1.1.0"), c.alerts.isEmpty());
    EXPECT_EQ(alerts().mid(alertsBefore), c.alerts);
    if (c.alerts.isEmpty()) {
      EXPECT_EQ(temporaryFiles(), QStringList{"kestrum-cloud_1.1.0_amd64.deb"});
      continue;
    }
    EXPECT_EQ(lastAlertArguments(), QStringList{QString::number(c.cap >> 20)});
    EXPECT_TRUE(updateLog(from).join(u'\n').contains(
        "[M-00090]Failed:HttpConnection::request:timeoutSec:[the download is larger than"));
    EXPECT_EQ(temporaryFiles(), QStringList());
    EXPECT_TRUE(opened_.empty());
  }
}

}  // namespace
}  // namespace kc
