// Sync runs between a local folder and an account in the fake service, reached through the real
// Storage of the scripted HTTP backend, for what crosses the backend: the transfers both ways,
// the transfer queue with its cancel and limiter, the progress the transfers report, unfinished
// uploads, and the service's faults during a run.
#include "SyncManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <future>
#include <thread>

#include "Bundle.h"
#include "Dispatch.h"
#include "MorvaneServer.h"
#include "MorvaneStorage.h"
#include "QtTestPrinters.h"
#include "UserDefaults.h"
#include "morvane/testsupport/MorvaneTestAccount.h"
#include "testsupport/SyncTestFixture.h"

namespace kc {
namespace {

using testing::SyncFixture;

// The account on the scripted HTTP backend, with its Morvane service.
class MorvaneSyncCloud : public testing::FakeServiceSyncCloud {
 public:
  fakecloud::AccountModel& model() override { return account.model(); }
  ScriptedAlerts& alerts() override { return account.alerts(); }

  testing::MorvaneTestAccount cloud;
  testing::StorageTestAccount& account = cloud.account;
  fakecloud::MorvaneServer& morvane = cloud.morvane;
};

class MorvaneSyncTest : public SyncFixture {
 public:
  MorvaneSyncTest() : SyncFixture(std::make_unique<MorvaneSyncCloud>()) {}
  MorvaneSyncCloud& morvaneCloud() { return static_cast<MorvaneSyncCloud&>(*account_); }
  fakecloud::MorvaneServer& morvane() { return morvaneCloud().morvane; }
};

TEST_F(MorvaneSyncTest, FirstRunCopiesBothWaysAndASecondRunTransfersNothing) {
  expectFirstRunCopiesBothWaysAndASecondTransfersNothing();
}

// The transfers go through the queue one at a time while the run goes on: a cancel during the
// first leaves the queued ones unstarted, stops the running one, and the state reached (the file
// found equal on both sides) is still written.
TEST_F(MorvaneSyncTest, ACancelStopsTheRunningTransferDropsTheQueuedOnesAndWritesTheState) {
  const QByteArray twoParts(262144 + 10, 'a');
  writeLocal("/a.txt", twoParts, 0);
  writeLocal("/b.txt", "b", 0);
  writeLocal("/c.txt", "c", 0);
  writeLocal("/same.txt", "same", 0);
  writeCloud("/same.txt", "same", 0);
  std::atomic<bool> syncingSeen = false;
  morvane().OnRequest([&](const std::string& operation) {
    if (operation != "upload/part" || syncingSeen.exchange(true)) return;
    EXPECT_TRUE(manager_.isSyncingAtPath("/Sync/a.txt"));
    EXPECT_FALSE(manager_.isSyncingAtPath("/Sync/b.txt"));
    manager_.cancel();
  });
  EXPECT_TRUE(syncOnce().completed);
  morvane().OnRequest(nullptr);
  EXPECT_TRUE(syncingSeen);
  EXPECT_FALSE(manager_.isSyncingAtPath("/Sync/a.txt"));
  EXPECT_FALSE(manager_.cancelFlag()) << "the cancel ended with the run";
  EXPECT_EQ(cloudTree(), "/same.txt  0  same");
  EXPECT_EQ(recordedPaths(kCloudRoot), QStringList{"/same.txt"});

  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(cloudTree(), "/a.txt  0  " + twoParts + "\n/b.txt  0  b\n/c.txt  0  c\n/same.txt  0  same");
}

// A run whose upload the service refused ends in the error state, with the failure in the sync
// status window; the next run without the fault finishes as synced.
TEST_F(MorvaneSyncTest, ARunWithAFailedUploadEndsInTheErrorState) {
  makeCloudFolder("/CameraUpload");  // the other root the account's sync lists
  writeLocal("/a.txt", "a", 0);
  morvane().FailNext("upload/part", 400, 2);
  manager_.sync();
  do Dispatch::waitForGlobalQueue();
  while (manager_.isRunning());
  morvane().ClearFaults();
  drainMainQueue();

  EXPECT_TRUE(manager_.errorFlag());
  EXPECT_EQ(shell_->statusItem().filter("mode "), (QStringList{"mode 1", "mode 4"}));
  const QStringList failures = window_->shown.filter(QRegularExpression("^failure "));
  ASSERT_EQ(failures.size(), 1) << window_->shown.join('\n').toStdString();
  EXPECT_TRUE(
      QRegularExpression("^failure " + endLinePattern("syncErrorStatusWinMessage") + "\n/Sync/a.txt: ")
          .match(failures.front())
          .hasMatch())
      << failures.front().toStdString();
  EXPECT_EQ(window_->shown.last(), failures.front()) << "after the idle state, so it stays";
  EXPECT_EQ(shell_->failedTransferReports, 1) << "the shell checks the connection once, at the failure";

  window_->shown.clear();
  manager_.sync();
  do Dispatch::waitForGlobalQueue();
  while (manager_.isRunning());
  drainMainQueue();
  EXPECT_FALSE(manager_.errorFlag());
  EXPECT_EQ(shell_->statusItem().filter("mode ").last(), "mode 3");
  EXPECT_EQ(window_->shown.filter(QRegularExpression("^failure ")), QStringList{});
  EXPECT_TRUE(QRegularExpression("^finished " + endLinePattern("syncFinishedStatusWinMessage") + "$")
                  .match(window_->shown.last())
                  .hasMatch())
      << window_->shown.join('\n').toStdString();
  EXPECT_EQ(shell_->failedTransferReports, 1);
  EXPECT_EQ(cloudTree(), "/a.txt  0  a");
}

// Storage objects that the factory made, so a test can see their pause flags.
class RecordingBackend {
 public:
  RecordingBackend() {
    StorageBackend backend = MorvaneStorage::backend();
    backend.make = [this, make = backend.make] {
      std::shared_ptr<Storage> storage = make();
      std::lock_guard lock(mutex_);
      made_.push_back(storage);
      return storage;
    };
    Storage::registerBackend(MorvaneStorage::kStorageType, backend);
  }
  bool anyPaused() {
    std::lock_guard lock(mutex_);
    for (const auto& weak : made_)
      if (auto storage = weak.lock(); storage && storage->pauseFlag()) return true;
    return false;
  }
  // Polls until a made object is paused, for at most `seconds`.
  bool waitForPause(int seconds) {
    for (int tenth = 0; tenth < seconds * 10; ++tenth) {
      if (anyPaused()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<Storage>> made_;
};

// A paused transfer waits without looking at much else; the cancel must still end it (the limiter
// lets go of a cancelled run), and the run must end and write its state.
TEST_F(MorvaneSyncTest, ACancelReachesATransferTheLimiterHasPaused) {
  RecordingBackend backend;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(true, "uploadBandLimit");
  defaults.setObject(1, "uploadBandLimitValue");
  writeLocal("/big.bin", QByteArray(4 * 262144, 'x'), 0);
  writeLocal("/same.txt", "same", 0);
  writeCloud("/same.txt", "same", 0);
  // The first part goes through at once; the second waits until the limiter has paused the upload.
  int parts = 0;
  morvane().OnRequest([&](const std::string& operation) {
    if (operation == "upload/part" && ++parts == 2) {
      EXPECT_TRUE(backend.waitForPause(30));
    }
  });
  std::future<SyncRunResult> run = std::async(std::launch::async, [this] { return syncOnce(); });
  ASSERT_TRUE(backend.waitForPause(30));
  manager_.cancel();
  ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the paused upload never ended";
  morvane().OnRequest(nullptr);
  EXPECT_TRUE(run.get().completed);
  EXPECT_EQ(cloudTree(), "/same.txt  0  same");
  EXPECT_EQ(recordedPaths(kCloudRoot), QStringList{"/same.txt"});
}

// The preferences store a limit as the user typed it; the limiter takes the number it begins with.
// Read as 0, "100000abc" would pause the upload for the rest of the run.
TEST_F(MorvaneSyncTest, ALimitStoredAsTypedLimitsByTheNumberItBeginsWith) {
  RecordingBackend backend;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(true, "uploadBandLimit");
  defaults.setObject(QStringLiteral("100000abc"), "uploadBandLimitValue");
  writeLocal("/big.bin", QByteArray(4 * 262144, 'x'), 0);
  std::future<SyncRunResult> run = std::async(std::launch::async, [this] { return syncOnce(); });
  const bool ended = run.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!ended) manager_.cancel();
  ASSERT_TRUE(ended) << "the upload stayed paused";
  EXPECT_TRUE(run.get().completed);
  EXPECT_FALSE(backend.anyPaused());
  EXPECT_EQ(recordedPaths(kCloudRoot), QStringList{"/big.bin"});
}

// The window learns each transfer's item and the figures after its bytes; at the end of the last
// transfer of a direction the path is cleared.
TEST_F(MorvaneSyncTest, TheStatusWindowFollowsTheTransfers) {
  writeLocal("/up.txt", "up", 0);
  writeCloud("/down.txt", "down", 0);
  ASSERT_TRUE(syncOnce().completed);
  drainMainQueue();
  const QStringList& shown = window_->shown;
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_TRUE(shown.contains("up path " + localRoot_ + "/up.txt")) << shown.join('\n').toStdString();
  EXPECT_FALSE(shown.filter("down path /").isEmpty()) << shown.join('\n').toStdString();
  const QStringList ups = shown.filter(QRegularExpression("^up \\d+%"));
  ASSERT_FALSE(ups.isEmpty());
  EXPECT_TRUE(ups.last().startsWith("up 100% Remaining: ")) << ups.last().toStdString();
  EXPECT_TRUE(ups.last().endsWith("/s")) << ups.last().toStdString();
  EXPECT_EQ(shown.filter("up path ").last(), "up path ");
  EXPECT_EQ(shown.filter("down path ").last(), "down path ");
}

TEST_F(MorvaneSyncTest, AnUnfinishedUploadIsNotHiddenOnThisBackend) {
  writeCloud("/half.bin", "half", 0);
  const std::optional<fakecloud::Entry> half = morvaneCloud().model().FindPath(u"/Sync/half.bin");
  ASSERT_TRUE(half);
  ASSERT_EQ(morvaneCloud().model().SetUploadComplete(half->fileNo, 0), 0);
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(localTree(), "/half.bin  0  half");
}

}  // namespace
}  // namespace kc

namespace kc {
namespace {

// A fault of the service during a run loses no file on either side, and the next run without it
// finishes the change.
struct FaultCase {
  const char* name;
  std::function<void(MorvaneSyncTest&)> change;
  const char* operation;
  int status;
  int times;
  bool completed;
  QString localAfterFault;
  QString cloudAfterFault;
  QString localAfterRetry;
  QString cloudAfterRetry;
  // The root's listing failed: the run goes on without the root, whose state stays as it was.
  bool rootLeftOut = false;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SyncFaultTest : public MorvaneSyncTest, public ::testing::WithParamInterface<FaultCase> {};

QByteArray contents(const QString& path) {
  QFile in(path);
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

TEST_P(SyncFaultTest, LosesNoFile) {
  const FaultCase& c = GetParam();
  writeLocal("/a.txt", "old", 0);
  ASSERT_TRUE(syncOnce().completed);
  c.change(*this);
  const QByteArray stateBefore = contents(stateFile_);

  morvane().FailNext(c.operation, c.status, c.times);
  const SyncRunResult faulty = syncOnce();
  EXPECT_EQ(faulty.completed, c.completed);
  EXPECT_TRUE(faulty.failed()) << "a run whose listing or transfer failed has failed";
  EXPECT_TRUE(manager_.errorFlag());
  EXPECT_EQ(faulty.failedTransfers, c.rootLeftOut ? 0 : 1);
  EXPECT_EQ(faulty.rootFailures.size(), c.rootLeftOut ? 1 : 0);
  morvane().ClearFaults();
  EXPECT_EQ(localTree(), c.localAfterFault);
  EXPECT_EQ(cloudTree(), c.cloudAfterFault);
  EXPECT_TRUE(shell_->trashed.isEmpty());
  if (c.rootLeftOut) {
    EXPECT_EQ(contents(stateFile_), stateBefore);
  }

  const SyncRunResult retry = syncOnce();
  ASSERT_TRUE(retry.completed);
  EXPECT_FALSE(retry.failed());
  EXPECT_EQ(localTree(), c.localAfterRetry);
  EXPECT_EQ(cloudTree(), c.cloudAfterRetry);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SyncFaultTest,
    ::testing::Values(FaultCase{"ListingRefused", [](MorvaneSyncTest& f) { f.removeLocal("/a.txt"); }, "list",
                                503, 1, true, "", "/a.txt  0  old", "", "", true},
                      FaultCase{"DownloadDropped",
                                [](MorvaneSyncTest& f) { f.writeCloud("/a.txt", "new", 60); }, "download",
                                503, 1, true, "/a.txt  0  old", "/a.txt  60  new", "/a.txt  60  new",
                                "/a.txt  60  new"},
                      FaultCase{"UploadRefusedMidFile",
                                [](MorvaneSyncTest& f) { f.writeLocal("/a.txt", "new", 60); }, "upload/part",
                                400, 2, true, "/a.txt  60  new", "/a.txt  0  old", "/a.txt  60  new",
                                "/a.txt  60  new"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(MorvaneSyncTest, HostileCloudNamesAreLeftAloneAndTheSafeItemsBesideThemSync) {
  expectHostileNamesLeftAlone(morvaneCloud().model());
}

TEST_F(MorvaneSyncTest, ADownloadTheDiskDidNotTakeIsLeftOutOfItsBatch) {
  expectADownloadTheDiskDidNotTakeIsLeftOutOfItsBatch();
}

TEST_F(MorvaneSyncTest, LinksAndSpecialFilesAreNeitherFollowedUploadedNorReplaced) {
  expectLinksAndSpecialFilesLeftAlone();
}

TEST_F(MorvaneSyncTest, AFolderSwappedForALinkAsATransferStartsLeadsNowhere) {
  expectAFolderSwappedForALinkAsATransferStartsLeadsNowhere();
}

// A folder swapped for a link while its download runs: the download goes on in the folder it
// opened, which is now at the moved name, and the older local file whose place a second download
// takes goes to the Trash out of that folder too, never by a name that now leads outside, where a
// file of that name stays untouched.
TEST_F(MorvaneSyncTest, AFolderSwappedForALinkWhileItsDownloadRunsKeepsTheDownloadInside) {
  const QString outside = home("outside");
  QDir().mkpath(outside);
  QFile other(outside + "/old.txt");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("outside");
  other.close();
  ASSERT_TRUE(Util::setModificationDate(outside + "/old.txt", testing::kSyncBase.addSecs(99)));
  makeCloudFolder(kCloudRoot + "/a");
  writeLocal("/b/old.txt", "old local", 10);
  ASSERT_TRUE(syncOnce().completed);
  writeCloud("/a/new.txt", "new", 20);
  writeCloud("/b/old.txt", "old cloud", 30);
  std::atomic<int> downloads = 0;
  morvane().OnRequest([&](const std::string& operation) {
    if (operation != "download/begin") return;
    const QString folder = localRoot_ + (++downloads == 1 ? "/a" : "/b");
    EXPECT_TRUE(QDir().rename(folder, folder + "-moved"));
    EXPECT_TRUE(QFile::link(outside, folder));
  });
  const SyncRunResult result = syncOnce();
  morvane().OnRequest(nullptr);
  EXPECT_EQ(downloads, 2);
  EXPECT_TRUE(result.completed);
  EXPECT_EQ(result.failedTransfers, 0);
  EXPECT_EQ(treeOf(outside), "/old.txt  99  outside");
  const auto hiddenAndAll = [](const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  };
  EXPECT_EQ(hiddenAndAll(outside), QStringList{"old.txt"});
  EXPECT_EQ(treeOf(localRoot_ + "/a-moved"), "/new.txt  20  new");
  EXPECT_EQ(hiddenAndAll(localRoot_ + "/a-moved"), QStringList{"new.txt"});
  EXPECT_EQ(treeOf(localRoot_ + "/b-moved"), "/old.txt  30  old cloud");
  EXPECT_EQ(hiddenAndAll(localRoot_ + "/b-moved"), QStringList{"old.txt"});
  EXPECT_EQ(shell_->trashed, QStringList{"old.txt"});
  EXPECT_EQ(treeOf(trash_), "/old.txt  10  old local");
}

TEST_F(MorvaneSyncTest, HiddenCloudItemsNeitherComeDownNorGoToTheTrash) {
  expectHiddenCloudItemsStayInTheCloud();
}

// The service lists a folder named "folder/" under the path "/Sync/folder", where it then finds
// nothing (404), and an entry named "elsewhere/report.txt" under an href outside the folder.
TEST_F(MorvaneSyncTest, AFolderThatCannotBeListedAndAnEntryListedElsewhereLeaveTheRestSynced) {
  expectOddListingsLeaveTheRestOfTheRootSynced(morvaneCloud().model());
}

TEST_F(MorvaneSyncTest, NamesThatDifferOnlyInTheirNormalFormAreLeftAlone) {
  expectNormalFormTwinsLeftAlone(morvaneCloud().model());
}

// The service's UTF-8 writes each unpaired surrogate as the replacement character: the three
// names reach the client as one, held three times.
TEST_F(MorvaneSyncTest, NamesTheDiskCannotKeepAreLeftAlone) {
  expectNamesTheDiskCannotKeepLeftAlone(morvaneCloud().model(), {});
}

TEST_F(MorvaneSyncTest, NewItemsInCloudFoldersNamedInDecomposedFormUploadIntoThem) {
  expectNewItemsInDecomposedCloudFoldersUpload(morvaneCloud().model());
}

TEST_F(MorvaneSyncTest, HiddenItemsStayInAFolderRemovedOnEitherSide) {
  expectHiddenItemsKeptInAFolderRemovedOnEitherSide();
}

TEST_F(MorvaneSyncTest, ItemsTheSyncLeavesOutKeepTheirCloudCopies) {
  expectItemsTheSyncLeavesOutKeepTheirCloudCopies();
}

TEST_F(MorvaneSyncTest, ItemsLeftAloneKeepTheirStateUntilSyncedAgain) {
  expectItemsLeftAloneKeepTheirStateUntilSyncedAgain();
}

TEST_F(MorvaneSyncTest, AMissingCloudRootIsMadeAgainAndUploadedAndTheRootAfterItSyncs) {
  expectAMissingCloudRootIsMadeAgainAndUploaded();
}

// The service refuses the first root's listing and then the listing of the top of the cloud: the
// run ends there, before any change and without asking for the other roots, the root and the
// service's reason being what the user is told.
TEST_F(MorvaneSyncTest, ARunWhoseServiceListsNothingEndsAtTheFirstRootWithItsReason) {
  writeLocal("/a.txt", "a", 10);
  writeOtherLocal("/report.txt", "report", 40);
  makeCloudFolder(kOtherCloudRoot);
  morvane().ClearLog();
  morvane().FailNext("list", 503, 2);
  const SyncRunResult result = manager_.syncOnce(twoRoots());
  morvane().ClearFaults();
  EXPECT_FALSE(result.completed);
  EXPECT_TRUE(result.failed());
  EXPECT_EQ(morvane().CountOf("list"), 2u);
  EXPECT_TRUE(result.stopReason.startsWith(kCloudRoot + ": ")) << result.stopReason.toStdString();
  EXPECT_TRUE(QRegularExpression("^" + endLinePattern("syncErrorStatusWinMessage") + "\n" +
                                 QRegularExpression::escape(result.stopReason) + "$")
                  .match(result.statusMessage(QDateTime::currentDateTime()))
                  .hasMatch());
  EXPECT_EQ(shell_->failedTransferReports, 1);
  EXPECT_EQ(cloudTree(), "");
  EXPECT_EQ(cloudTree(kOtherCloudRoot), "");
  EXPECT_FALSE(QFileInfo::exists(stateFile_));
}

TEST_F(MorvaneSyncTest, ARootWhoseListingFailsLeavesTheRootAfterItSynced) {
  expectARootWhoseListingFailsLeavesTheOthersSynced([this] {
    morvane().FailUnder(kCloudRoot.toStdString(), 503);
    return [this] { morvane().ClearFaults(); };
  });
}

}  // namespace
}  // namespace kc
