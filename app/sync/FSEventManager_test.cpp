// The event watcher on real folders of a private home, with a short quiet period and a sync that
// only counts its starts. Nothing is timed: the tests wait for conditions with generous limits.
// A check that something did not happen waits for a later event the watcher must have seen
// after it.
#include "FSEventManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <thread>

#include "AppLog.h"
#include "Server.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace kc {
namespace {

using namespace std::chrono_literals;

// Polls `done` until it holds or the limit passes.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The sync as the watcher sees it: a flag a test raises and lowers, and counts of the looks at it
// and of the starts asked for.
struct RecordingSync : FSEventHooks {
  bool isSyncRunning() override {
    ++runningLooks;
    return running.load();
  }
  void startSync() override { ++syncs; }
  std::atomic<bool> running = false;
  std::atomic<int> runningLooks = 0;
  std::atomic<int> syncs = 0;
};

class FSEventManagerTest : public ::testing::Test {
 protected:
  FSEventManagerTest() {
    Server::sharedInstance().setLoginFlag(true);
    watcher_.setHooks(sync_);
  }
  ~FSEventManagerTest() override {
    watcher_.cancel();
    Server::resetSharedInstance();
    UserDefaults::resetStandardUserDefaults();
  }

  QString home(const QString& relative) const {
    return QString::fromStdString(home_.path().string()) + "/" + relative;
  }
  void write(const QString& relative) {
    QDir().mkpath(QFileInfo(home(relative)).path());
    QFile file(home(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write("x");
  }
  // Restarts the watcher on the current folder choices and waits until it watches them.
  void watch(FSEventManager& watcher) {
    watcher.updateWatchDir();
    ASSERT_TRUE(waitFor([&] { return watcher.isWatching(); }));
  }
  // Waits until one more sync was started and no start is pending any more.
  bool waitForSyncs(int count) {
    return waitFor([&] { return sync_->syncs == count && !watcher_.syncStartDate(); });
  }

  testing::TempHome home_;
  FSEventManager watcher_{300ms};
  std::shared_ptr<RecordingSync> sync_ = std::make_shared<RecordingSync>();
};

TEST_F(FSEventManagerTest, TheFoldersAreTheSyncRootsWithCheckedUserFolders) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(true, "syncDocuments");
  defaults.setBool(false, "syncMusic");
  defaults.setObject(QVariantList{QVariantMap{{"path", home("work")}, {"check", 1}},
                                  QVariantMap{{"path", home("private")}, {"check", 0}}},
                     "userPathInfoList");
  watch(watcher_);
  EXPECT_EQ(watcher_.dirPathArray(),
            (QStringList{home("Sync"), home("Documents"), home("CameraUpload"), home("work")}));
  EXPECT_TRUE(watcher_.isRunning());
  watcher_.cancel();
  EXPECT_FALSE(watcher_.isRunning());
}

TEST_F(FSEventManagerTest, OneChangeStartsOneSyncAfterTheQuietPeriod) {
  QDir().mkpath(home("Sync"));
  watch(watcher_);
  write("Sync/a.txt");
  ASSERT_TRUE(waitForSyncs(1));
  watcher_.cancel();
  EXPECT_EQ(sync_->syncs, 1);
}

TEST_F(FSEventManagerTest, ABurstOfChangesStartsOneSync) {
  QDir().mkpath(home("Sync"));
  FSEventManager slow(2s);
  slow.setHooks(sync_);
  watch(slow);
  for (int i = 0; i < 20; ++i) write(QString("Sync/burst/%1.txt").arg(i));
  ASSERT_TRUE(waitFor([&] { return sync_->syncs == 1 && !slow.syncStartDate(); }));
  slow.cancel();
  EXPECT_EQ(sync_->syncs, 1);
}

TEST_F(FSEventManagerTest, ARunningSyncDefersTheStartUntilItHasEnded) {
  QDir().mkpath(home("Sync"));
  sync_->running = true;
  watch(watcher_);
  write("Sync/a.txt");
  // The due start was put off at several looks while the sync ran.
  ASSERT_TRUE(waitFor([&] { return sync_->runningLooks >= 3; }));
  EXPECT_EQ(sync_->syncs, 0);
  EXPECT_TRUE(watcher_.syncStartDate());

  sync_->running = false;
  ASSERT_TRUE(waitForSyncs(1));
}

TEST_F(FSEventManagerTest, ChangesWaitForTheLoginAndSurviveARestart) {
  QDir().mkpath(home("Sync"));
  Server::sharedInstance().setLoginFlag(false);
  watch(watcher_);
  write("Sync/a.txt");
  ASSERT_TRUE(waitFor([&] { return watcher_.syncStartDate().has_value(); }));
  watch(watcher_);
  EXPECT_TRUE(watcher_.syncStartDate());
  EXPECT_EQ(sync_->syncs, 0);

  Server::sharedInstance().setLoginFlag(true);
  ASSERT_TRUE(waitForSyncs(1));
}

TEST_F(FSEventManagerTest, FoldersMadeLaterAreWatchedAndUncheckedFoldersAreNot) {
  QDir().mkpath(home("Sync"));
  QDir().mkpath(home("private"));
  UserDefaults::standardUserDefaults().setObject(
      QVariantList{QVariantMap{{"path", home("private")}, {"check", 0}}}, "userPathInfoList");
  AppLog::Capture log;
  watch(watcher_);

  write("Sync/new/deeper/a.txt");
  ASSERT_TRUE(waitForSyncs(1));
  write("private/secret.txt");
  write("Sync/new/deeper/b.txt");
  ASSERT_TRUE(waitForSyncs(2));

  EXPECT_FALSE(log.lines().filter("Detect:" + home("Sync/new/deeper/b.txt")).isEmpty());
  EXPECT_TRUE(log.lines().filter("private").isEmpty());
}

// A user folder named on disk in decomposed form (as a Mac writes names), held in the
// preferences in normal form C: it is watched under its own spelling, folders in it too.
TEST_F(FSEventManagerTest, AFolderNamedInDecomposedFormIsWatched) {
  const QString decomposed = QStringLiteral("Cafe\u0301");
  const QString inside = decomposed + QStringLiteral("/Re\u0301sume\u0301");
  QDir().mkpath(home(inside));
  UserDefaults::standardUserDefaults().setObject(
      QVariantList{
          QVariantMap{{"path", home(decomposed).normalized(QString::NormalizationForm_C)}, {"check", 1}}},
      "userPathInfoList");
  AppLog::Capture log;
  watch(watcher_);
  write(inside + "/a.txt");
  ASSERT_TRUE(waitForSyncs(1));
  EXPECT_TRUE(log.lines().filter("Failed:inotify_add_watch").filter("Caf").isEmpty());
}

}  // namespace
}  // namespace kc
