// Sync runs between a local folder and the in-memory backend behind an account of the fake
// account service, for the sync's own logic: the compare's outcomes, the data-safety rules on the
// local side, names in either normal form, and the run control. What crosses a real backend is
// tested in SyncMorvane_test.cpp and SyncOrvanta_test.cpp.
#include "SyncManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <future>
#include <string_view>
#include <thread>

#include "AppLog.h"
#include "Bundle.h"
#include "CleanupManager.h"
#include "Dispatch.h"
#include "FileManagerUtil.h"
#include "MainQueue.h"
#include "QtTestPrinters.h"
#include "UserDefaults.h"
#include "testsupport/HeldCleanupRun.h"
#include "testsupport/MemorySyncCloud.h"
#include "testsupport/SyncTestFixture.h"

namespace kc {
namespace {

using testing::SyncFixture;

class SyncLogicTest : public SyncFixture {
 public:
  SyncLogicTest() : SyncFixture(std::make_unique<testing::MemorySyncCloud>()) {}
  testing::MemorySyncCloud& memory() { return static_cast<testing::MemorySyncCloud&>(*account_); }
  // Runs `action` when the upload of the file below the root starts to store its bytes.
  void onStore(const QString& path, std::function<void()> action) {
    memory().cloud->setOnCall([path = "store " + kCloudRoot + path, action](const QString& call) {
      if (call == path) action();
    });
  }
  void clearOnStore() { memory().cloud->setOnCall(nullptr); }
  // The uploads that came as far as storing their bytes, finished or not.
  qsizetype storeCalls() { return memory().cloud->calls().filter(QRegularExpression("^store ")).size(); }
};

TEST_F(SyncLogicTest, ChangesOnOneSideReachTheOther) {
  writeLocal("/deleted-here.txt", "a", 0);
  writeLocal("/deleted-there.txt", "b", 0);
  writeLocal("/newer-here.txt", "old", 0);
  writeLocal("/newer-there.txt", "old", 0);
  ASSERT_TRUE(syncOnce().completed);

  removeLocal("/deleted-here.txt");
  removeCloud("/deleted-there.txt");
  writeLocal("/newer-here.txt", "new here", 50);
  writeCloud("/newer-there.txt", "new there", 60);
  const QStringList trashedByTheChanges = cloudTrash();
  ASSERT_TRUE(syncOnce().completed);

  EXPECT_EQ(localTree(),
            "/deleted-there.txt  0  b\n/newer-here.txt  50  new here\n/newer-there.txt  60  new there");
  EXPECT_EQ(cloudTree(), "/newer-here.txt  50  new here\n/newer-there.txt  60  new there");
  QStringList trashedBySync = cloudTrash();
  for (const QString& name : trashedByTheChanges) trashedBySync.removeOne(name);
  EXPECT_EQ(trashedBySync, (QStringList{"deleted-here.txt", "newer-here.txt"}));
  EXPECT_EQ(shell_->trashed, QStringList{"newer-there.txt"});
  // The file deleted in the cloud stays local and is not uploaded again, until it changes.
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(cloudTree(), "/newer-here.txt  50  new here\n/newer-there.txt  60  new there");
  writeLocal("/deleted-there.txt", "b2", 70);
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(cloudTree(),
            "/deleted-there.txt  70  b2\n/newer-here.txt  50  new here\n/newer-there.txt  60  new there");
}

TEST_F(SyncLogicTest, LockFilesAndInvalidNamesStayLocal) {
  writeLocal("/~$report.docx", "lock", 0);
  writeLocal("/ends-in-dot.", "x", 0);
  writeLocal("/a:b", "x", 0);
  writeLocal("/fine.txt", "x", 0);
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(cloudTree(), "/fine.txt  0  x");
}

// A local listing that cannot be trusted must not read as "everything was deleted here".
TEST_F(SyncLogicTest, ARootWhoseLocalListingFailsIsLeftAloneWithItsState) {
  writeLocal("/a.txt", "a", 0);
  writeLocal("/docs/b.txt", "b", 0);
  ASSERT_TRUE(syncOnce().completed);
  const QString cloudBefore = cloudTree();
  const QStringList recorded = recordedPaths(localRoot_);
  const QString moved = home("moved-away");

  const std::vector<std::pair<const char*, std::function<void(bool)>>> faults{
      {"unreadable root", [&](bool on) { files_.unreadable = on ? QStringList{localRoot_} : QStringList{}; }},
      {"unreadable subfolder",
       [&](bool on) { files_.unreadable = on ? QStringList{localRoot_ + "/docs"} : QStringList{}; }},
      {"missing root",
       [&](bool on) {
         ASSERT_TRUE(on ? QDir().rename(localRoot_, moved) : QDir().rename(moved, localRoot_));
       }},
  };
  for (const auto& [name, fault] : faults) {
    SCOPED_TRACE(name);
    fault(true);
    const SyncRunResult result = syncOnce();
    fault(false);
    EXPECT_TRUE(result.completed);
    // A folder that is there but cannot be read is the run's error, named; a missing one is no root.
    if (std::string_view(name) == "missing root") {
      EXPECT_FALSE(result.failed());
    } else {
      ASSERT_EQ(result.rootFailures.size(), 1);
      EXPECT_TRUE(result.rootFailures.front().startsWith(localRoot_ + ": unreadable: "))
          << result.rootFailures.front().toStdString();
    }
    EXPECT_EQ(cloudTree(), cloudBefore);
    EXPECT_TRUE(cloudTrash().isEmpty());
    EXPECT_EQ(recordedPaths(localRoot_), recorded);
    EXPECT_EQ(recordedPaths(kCloudRoot), recorded);
  }
}

TEST_F(SyncLogicTest, AFractionOfASecondInTheLocalDateIsNoChange) {
  writeLocal("/a.txt", "a", 0);
  QFile file(localRoot_ + "/a.txt");
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(testing::kSyncBase.addMSecs(600), QFileDevice::FileModificationTime));
  file.close();
  ASSERT_TRUE(syncOnce().completed);
  const auto keys = storedKeys();
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(storedKeys(), keys);
  EXPECT_TRUE(cloudTrash().isEmpty());
}

// A run that finds both sides as it recorded them leaves the state file as it is (a rescan of an
// unchanged tree writes nothing); a run that changes a record writes the file again.
TEST_F(SyncLogicTest, OnlyARunThatChangesTheStateWritesIt) {
  const auto inode = [this] {
    struct stat status {};
    EXPECT_EQ(stat(QFile::encodeName(stateFile_).constData(), &status), 0);
    return status.st_ino;
  };
  writeLocal("/same.txt", "same", 0);
  writeCloud("/same.txt", "same", 0);
  ASSERT_TRUE(syncOnce().completed);
  const ino_t written = inode();
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(inode(), written);

  writeLocal("/same.txt", "changed", 5);
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_NE(inode(), written);
  EXPECT_EQ(SyncState::load(stateFile_).root(localRoot_).value("/same.txt").modDate,
            testing::kSyncBase.addSecs(5));
}

TEST_F(SyncLogicTest, AFolderOnOneSideAndAFileOnTheOtherAreBothLeftAsTheyAre) {
  writeLocal("/x/inside.txt", "local", 0);
  writeCloud("/x", "cloud", 5);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(syncOnce().completed);
    EXPECT_EQ(localTree(), "/x/\n/x/inside.txt  0  local");
    EXPECT_EQ(cloudTree(), "/x  5  cloud");
    EXPECT_TRUE(cloudTrash().isEmpty());
  }
}

TEST_F(SyncLogicTest, DownloadsNeedTheirSizeAndTheMarginFree) {
  writeCloud("/big.bin", QByteArray(1000, 'b'), 0);
  writeLocal("/mine.txt", "mine", 0);
  diskFree_ = SystemManager::kDiskMargin + 1008;  // the cloud copy is 1008 bytes encrypted
  EXPECT_FALSE(syncOnce().completed);
  ASSERT_EQ(account_->alerts().shown().size(), 1u);
  EXPECT_EQ(account_->alerts().shown()[0].messageKey, "localDiskOverErrorMessage");
  EXPECT_EQ(localTree(), "/mine.txt  0  mine");
  EXPECT_EQ(cloudTree(), "/big.bin  0  " + QString(1000, 'b'));
  EXPECT_FALSE(QFile::exists(stateFile_));

  diskFree_ += 1;
  EXPECT_TRUE(syncOnce().completed);
  EXPECT_EQ(localTree(), "/big.bin  0  " + QString(1000, 'b') + "\n/mine.txt  0  mine");
}

TEST_F(SyncLogicTest, AFileSavedAgainWhileItGoesUpIsRemovedAndAskedForAgain) {
  writeLocal("/a.txt", "first", 0);
  onStore("/a.txt", [this] { writeLocal("/a.txt", "second", 30); });
  const SyncRunResult first = syncOnce();
  clearOnStore();
  EXPECT_TRUE(first.retry);
  EXPECT_EQ(cloudTree(), "");
  EXPECT_TRUE(cloudTrash().isEmpty()) << "removed for good";
  EXPECT_TRUE(recordedPaths(kCloudRoot).isEmpty());

  const SyncRunResult second = syncOnce();
  EXPECT_FALSE(second.retry);
  EXPECT_EQ(cloudTree(), "/a.txt  30  second");
}

// Names written in decomposed form (files copied from a Mac) are read and written under that
// spelling, the cloud and the state file knowing them in normal form C: both ways once, then
// quiet, and a newer copy from either side takes the old one's place under its spelling.
TEST_F(SyncLogicTest, DecomposedNamesBelowARootSyncUnderTheirOwnSpelling) {
  const QString cafe = QStringLiteral("/Cafe\u0301.txt");
  const QString resume = QStringLiteral("/Re\u0301sume\u0301");
  const auto composed = [](const QString& path) { return path.normalized(QString::NormalizationForm_C); };
  const QRegularExpression localFailure("Failed:(Storage|NSFileManager|NSWorkspace)");
  const auto tree = [](QStringList lines) {
    lines.sort();
    return lines.join('\n');
  };
  writeLocal(cafe, "cafe", 10);
  writeLocal(resume + "/notes.txt", "notes", 20);
  makeCloudFolder(kCloudRoot + composed(resume));
  makeCloudFolder(kCloudRoot + composed(resume) + "/more");
  writeCloud(composed(resume) + "/theirs.txt", "theirs", 30);
  QStringList local = {cafe + "  10  cafe", resume + "/", resume + "/more/", resume + "/notes.txt  20  notes",
                       resume + "/theirs.txt  30  theirs"};
  QStringList cloud = local;
  for (QString& line : cloud) line = composed(line);

  AppLog::Capture log;
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(localTree(), tree(local));
  EXPECT_EQ(cloudTree(), tree(cloud));
  EXPECT_EQ(recordedPaths(localRoot_), recordedPaths(kCloudRoot));
  EXPECT_TRUE(recordedPaths(localRoot_).contains(composed(cafe)));
  const auto keys = storedKeys();
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(storedKeys(), keys);
  EXPECT_EQ(localTree(), tree(local));
  EXPECT_TRUE(cloudTrash().isEmpty());
  EXPECT_TRUE(shell_->trashed.isEmpty());
  EXPECT_EQ(log.lines().filter(localFailure), QStringList{});

  writeCloud(composed(cafe), "cafe 2", 40);
  writeLocal(resume + "/notes.txt", "notes 2", 50);
  ASSERT_TRUE(syncOnce().completed);
  local[0] = cafe + "  40  cafe 2";
  local[3] = resume + "/notes.txt  50  notes 2";
  for (qsizetype i = 0; i < local.size(); ++i) cloud[i] = composed(local[i]);
  EXPECT_EQ(localTree(), tree(local));
  EXPECT_EQ(cloudTree(), tree(cloud));
  EXPECT_EQ(shell_->trashed, QStringList{cafe.mid(1)});
  EXPECT_EQ(log.lines().filter(localFailure), QStringList{});
}

// A newer cloud copy is staged beside the local file, so that putting it in place is a rename on
// one file system. Should that rename fail all the same, the old file comes back from the Trash,
// nothing is left behind, and the next run takes the cloud copy without touching the cloud.
TEST_F(SyncLogicTest, ANewerCloudCopyIsStagedBesideItsFileAndAFailedRenameKeepsTheOldOne) {
  writeLocal("/docs/a.txt", "old", 0);
  ASSERT_TRUE(syncOnce().completed);
  writeCloud("/docs/a.txt", "new", 60);
  const QStringList cloudTrashBefore = cloudTrash();
  QStringList staged;
  // Both paths lead through the open folder; where it is on disk is what counts.
  const auto onDisk = [](const QString& path) {
    return QFileInfo(QFileInfo(path).path()).canonicalFilePath() + "/" + QFileInfo(path).fileName();
  };
  renameDownload_ = [&](const QString& from, const QString& to) {
    staged.append(QFileInfo(onDisk(from)).path() + " -> " + onDisk(to));
    return false;
  };
  EXPECT_TRUE(syncOnce().completed);
  EXPECT_EQ(staged, QStringList{localRoot_ + "/docs -> " + localRoot_ + "/docs/a.txt"});
  EXPECT_EQ(shell_->trashed, QStringList{"a.txt"});
  EXPECT_EQ(localTree(), "/docs/\n/docs/a.txt  0  old");
  EXPECT_EQ(QDir(localRoot_ + "/docs").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"a.txt"});
  EXPECT_TRUE(QDir(trash_).isEmpty());

  renameDownload_ = SyncLocalDisk{}.rename;
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(localTree(), "/docs/\n/docs/a.txt  60  new");
  EXPECT_EQ(cloudTree(), "/docs/\n/docs/a.txt  60  new");
  EXPECT_EQ(cloudTrash(), cloudTrashBefore);
}

// A batch of finished downloads is flushed and put in place while the next download comes down:
// the download after a full batch starts before that batch's flush has ended.
TEST_F(SyncLogicTest, TheNextDownloadGoesOnWhileABatchIsFlushed) {
  const int files = int(SyncStagedDownloads::kBatchFiles) + 1;
  for (int i = 0; i < files; ++i) writeCloud(QString("/f%1.txt").arg(i, 3, 10, QChar('0')), "x", 10);
  std::promise<void> lastStarted;
  std::atomic<int> started = 0;
  beforeTransfer_ = [&](const QString&) {
    if (++started == files) lastStarted.set_value();
  };
  QList<int> batchSizes;
  bool lastStartedDuringAFlush = false;
  std::future<void> last = lastStarted.get_future();
  flushDownloads_ = [&](const QStringList& paths) {
    batchSizes.append(int(paths.size()));
    if (batchSizes.size() == 1)
      lastStartedDuringAFlush = last.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    return TransferFiles::flushToDisk(paths);
  };
  const SyncRunResult result = syncOnce();
  beforeTransfer_ = nullptr;
  flushDownloads_ = TransferFiles::flushToDisk;
  EXPECT_TRUE(result.completed);
  EXPECT_EQ(result.failedTransfers, 0);
  EXPECT_TRUE(lastStartedDuringAFlush);
  EXPECT_EQ(batchSizes, (QList<int>{files - 1, 1}));
  EXPECT_EQ(localNamesIn("/").size(), files);
}

// The old file goes to the Trash out of its folder as the download opened it: a folder swapped
// for a link to a folder outside just before the move sends nothing there to the Trash, and the
// newer copy lands in the folder that was opened.
TEST_F(SyncLogicTest, TheTrashStepTakesNothingOutsideTheRootWhenItsFolderWasSwappedForALink) {
  writeLocal("/docs/a.txt", "old", 0);
  ASSERT_TRUE(syncOnce().completed);
  writeCloud("/docs/a.txt", "new", 60);
  const QString outside = home("outside");
  ASSERT_TRUE(QDir().mkpath(outside));
  {
    QFile other(outside + "/a.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("outside");
  }
  ASSERT_TRUE(Util::setModificationDate(outside + "/a.txt", testing::kSyncBase.addSecs(99)));
  shell_->beforeTrash = [&](const QString& localPath) {
    EXPECT_EQ(localPath, localRoot_ + "/docs/a.txt");
    ASSERT_TRUE(QDir().rename(localRoot_ + "/docs", localRoot_ + "/docs-moved"));
    ASSERT_TRUE(QFile::link(outside, localRoot_ + "/docs"));
  };

  EXPECT_TRUE(syncOnce().completed);
  shell_->beforeTrash = nullptr;
  EXPECT_EQ(shell_->trashed, QStringList{"a.txt"});
  EXPECT_EQ(treeOf(trash_), "/a.txt  0  old");
  EXPECT_EQ(treeOf(outside), "/a.txt  99  outside");
  EXPECT_EQ(treeOf(localRoot_ + "/docs-moved"), "/a.txt  60  new");
}

// A newer cloud copy whose old local file the Trash refuses is not downloaded over it: the old
// file stays, the run fails naming the Trash and its refusal, and a later run takes the newer copy.
TEST_F(SyncLogicTest, AnOldFileTheTrashRefusesIsKeptAndTheReasonNamesTheTrash) {
  writeLocal("/docs/a.txt", "old", 0);
  ASSERT_TRUE(syncOnce().completed);
  writeCloud("/docs/a.txt", "new", 60);
  shell_->beforeTrash = [&](const QString&) { ASSERT_TRUE(QDir(trash_).removeRecursively()); };

  const SyncRunResult refused = syncOnce();
  shell_->beforeTrash = nullptr;
  EXPECT_EQ(refused.failedTransfers, 1);
  EXPECT_EQ(refused.firstTransferFailure, kCloudRoot + "/docs/a.txt: the old copy at " + localRoot_ +
                                              "/docs/a.txt could not be moved to the Trash (" +
                                              QString::fromLocal8Bit(std::strerror(ENOENT)) +
                                              "), so it was kept");
  EXPECT_EQ(localTree(), "/docs/\n/docs/a.txt  0  old");
  EXPECT_EQ(QDir(localRoot_ + "/docs").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"a.txt"});

  ASSERT_TRUE(QDir().mkpath(trash_));
  ASSERT_TRUE(syncOnce().completed);
  EXPECT_EQ(localTree(), "/docs/\n/docs/a.txt  60  new");
  EXPECT_EQ(treeOf(trash_), "/a.txt  0  old");
}

// A user folder whose name was written with decomposed characters, while the preferences hold it
// in normal form C: the run finds it on disk instead of reading it as missing, and a folder in it
// named the same way too.
TEST_F(SyncLogicTest, ARootFolderNamedInAnotherNormalFormOnDiskIsSynced) {
  const QString decomposed = home(QStringLiteral("Cafe\u0301"));
  const QString composed = decomposed.normalized(QString::NormalizationForm_C);
  const QString docs = QStringLiteral("/Re\u0301sume\u0301");
  const QString composedDocs = docs.normalized(QString::NormalizationForm_C);
  ASSERT_NE(decomposed, composed);
  ASSERT_TRUE(QDir().mkpath(decomposed + docs));
  {
    QFile out(decomposed + docs + "/mine.txt");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("mine");
  }
  ASSERT_TRUE(Util::setModificationDate(decomposed + docs + "/mine.txt", testing::kSyncBase));
  ASSERT_TRUE(Util::setModificationDate(decomposed + docs, testing::kSyncBase));
  const QString cloudRoot = "/UserFolder/" + QFileInfo(composed).fileName();
  makeCloudFolder("/UserFolder");
  makeCloudFolder(cloudRoot);
  writeCloud("/theirs.txt", "theirs", 5);  // into /Sync, moved below
  {
    std::shared_ptr<Storage> storage = cloud();
    storage->move(kCloudRoot + "/theirs.txt", cloudRoot);
    ASSERT_EQ(storage->error(), std::nullopt);
  }

  const SyncRoot root(composed, cloudRoot, {"*"});
  ASSERT_TRUE(manager_.syncOnce({root}).completed);
  const QString local = docs + "/\n" + docs + "/mine.txt  0  mine\n/theirs.txt  5  theirs";
  const QString cloud = local.normalized(QString::NormalizationForm_C);
  EXPECT_EQ(treeOf(decomposed), local);
  EXPECT_EQ(cloudTree(cloudRoot), cloud);
  EXPECT_EQ(recordedPaths(composed), (QStringList{composedDocs, composedDocs + "/mine.txt", "/theirs.txt"}));
  ASSERT_TRUE(manager_.syncOnce({root}).completed);
  EXPECT_EQ(cloudTree(cloudRoot), cloud);
  EXPECT_EQ(treeOf(decomposed), local);
}

QString text(const char* key) { return Bundle::mainBundle().localizedString(key); }
QString balloon(const char* key) { return text("appTitleTooltipMessage") + ": " + text(key); }
QString started() { return balloon("syncStartBalloonMessage"); }
const QStringList kRunningItem = {"mode 1", "tooltip", "icon", "redisplay"};
const QStringList kFinishedItem = {"mode 3", "tooltip", "icon", "redisplay"};
const QStringList kFailedItem = {"mode 4", "tooltip", "icon", "redisplay"};
QStringList stoppedItem(const char* toolTip = "syncStopTooltipMessage") {
  return {"mode 2", "tooltip " + text(toolTip), "icon icon_100_3_32", "redisplay"};
}

// Waits until no run that sync() started is left, the reruns it asked for included.
void waitUntilIdle(const SyncManager& manager) {
  do {
    Dispatch::waitForGlobalQueue();
  } while (manager.isRunning());
}

// Runs each task at once on the thread that posts it: a hook sees the state of the moment of the post.
class ImmediateMainQueue : public MainQueue {
 public:
  void post(std::function<void()> task) override { task(); }
  bool isMainThread() const override { return true; }
};

// The windows revalidate their sync buttons from the end hook, reading isRunning() there.
TEST_F(SyncLogicTest, TheEndOfARunIsToldOnceTheSyncIsIdle) {
  struct ReadingBrowser : SyncBrowserHooks {
    explicit ReadingBrowser(const SyncManager& manager) : manager(manager) {}
    void cloudFileNeedsDisplay() override {}
    void showSyncRunning(bool running) override {
      seen.append(QString(running ? "running" : "stopped") +
                  (manager.isRunning() ? " while running" : " while idle"));
    }
    const SyncManager& manager;
    QStringList seen;
  };
  const auto browser = std::make_shared<ReadingBrowser>(manager_);
  manager_.setHooks({shell_, browser, window_});
  const std::shared_ptr<MainQueue> mainQueue = Dispatch::mainQueue();
  Dispatch::setMainQueue(std::make_shared<ImmediateMainQueue>());
  manager_.sync();
  waitUntilIdle(manager_);
  Dispatch::setMainQueue(mainQueue);
  EXPECT_EQ(browser->seen, QStringList({"running while running", "stopped while idle"}));
}

// sync() runs in the background over the roots the account and the preferences choose (here the
// Sync folder, and CameraUpload, which has no folder on this disk and is left alone), one at a
// time; a file saved again while it went up starts the next run at once.
TEST_F(SyncLogicTest, SyncRunsInTheBackgroundAndAgainWhenAFileChangedWhileItWentUp) {
  makeCloudFolder("/CameraUpload");
  writeLocal("/a.txt", "first", 0);
  int parts = 0;
  onStore("/a.txt", [&] {
    if (++parts == 1) writeLocal("/a.txt", "second", 30);
  });
  manager_.sync();
  EXPECT_TRUE(manager_.isRunning());
  manager_.sync();  // refused while the first runs
  waitUntilIdle(manager_);
  clearOnStore();

  EXPECT_EQ(cloudTree(), "/a.txt  30  second");
  EXPECT_EQ(parts, 2) << "two uploads: the changed file's and the rerun's";
  EXPECT_FALSE(manager_.retryFlag());
  EXPECT_FALSE(manager_.errorFlag());
  drainMainQueue();
  EXPECT_EQ(browser_->shown, (QStringList{"running", "stopped", "running", "stopped"}));
  EXPECT_EQ(window_->shown.filter("state "), (QStringList{"state 1", "state 0", "state 1", "state 0"}));
  EXPECT_EQ(shell_->statusItem().filter("mode "), (QStringList{"mode 1", "mode 1", "mode 1", "mode 3"}))
      << "the rerun goes straight back to running";
  EXPECT_EQ(shell_->messages,
            (QStringList{started(), started(), started(), balloon("syncFinishBalloonMessage")}));
}

TEST_F(SyncLogicTest, ACancelledRunAsksForNoRerun) {
  makeCloudFolder("/CameraUpload");
  writeLocal("/a.txt", "first", 0);
  onStore("/a.txt", [&] {
    writeLocal("/a.txt", "second", 30);
    shell_->backupRunning = true;
    manager_.cancel();
    shell_->backupRunning = false;
  });
  manager_.sync();
  waitUntilIdle(manager_);
  clearOnStore();
  EXPECT_FALSE(manager_.cancelFlag()) << "the cancel ends with the run it stopped";
  EXPECT_EQ(storeCalls(), 1);
  drainMainQueue();
  EXPECT_EQ(window_->shown.filter("state "), (QStringList{"state 1", "state 2", "state 0"}));
  EXPECT_EQ(shell_->statusItem(),
            kRunningItem + stoppedItem("backupWorkAndSyncStopTooltipMessage") + stoppedItem())
      << "stopped (with the backup's tooltip while one runs) until the next run starts";
  EXPECT_EQ(shell_->messages, QStringList{started()});

  // Resumed, the next run starts from scratch and takes the file as it is now.
  manager_.sync();
  waitUntilIdle(manager_);
  EXPECT_FALSE(manager_.cancelFlag());
  EXPECT_FALSE(manager_.errorFlag());
  EXPECT_EQ(cloudTree(), "/a.txt  30  second");
  EXPECT_EQ(shell_->statusItem().mid(12), kRunningItem + kFinishedItem);
  EXPECT_EQ(shell_->messages.mid(1), (QStringList{started(), balloon("syncFinishBalloonMessage")}));
}

// With no run in progress a cancel has nothing to stop: it leaves no flag behind and shows
// nothing, and the next sync runs as usual.
TEST_F(SyncLogicTest, ACancelWithoutARunChangesNothing) {
  {
    AppLog::Capture log;
    manager_.cancel();
    EXPECT_EQ(log.lines().size(), 1) << "only its begin line: " << log.lines().join('\n').toStdString();
  }
  EXPECT_FALSE(manager_.cancelFlag());
  EXPECT_FALSE(manager_.isRunning());
  EXPECT_EQ(shell_->statusItem(), QStringList{});
  drainMainQueue();
  EXPECT_EQ(window_->shown.filter("state "), QStringList{});

  makeCloudFolder("/CameraUpload");
  writeLocal("/a.txt", "a", 0);
  manager_.sync();
  waitUntilIdle(manager_);
  EXPECT_FALSE(manager_.cancelFlag());
  EXPECT_EQ(cloudTree(), "/a.txt  0  a");
  EXPECT_EQ(shell_->statusItem(), kRunningItem + kFinishedItem);
}

// A second start while a run goes on is dropped without a trace.
TEST_F(SyncLogicTest, ASecondSyncWhileOneRunsDoesNothing) {
  makeCloudFolder("/CameraUpload");
  writeLocal("/a.txt", "a", 0);
  std::promise<void> uploading;
  std::promise<void> resume;
  std::shared_future<void> resumed = resume.get_future().share();
  onStore("/a.txt", [&] {
    uploading.set_value();
    resumed.wait();
  });
  manager_.sync();
  uploading.get_future().wait();
  {
    AppLog::Capture log;
    manager_.sync();
    EXPECT_EQ(log.lines(), QStringList{});
  }
  resume.set_value();
  waitUntilIdle(manager_);
  clearOnStore();
  EXPECT_EQ(storeCalls(), 1);
  EXPECT_EQ(shell_->statusItem(), kRunningItem + kFinishedItem);
}

// A start while a cleanup of unfinished uploads runs is refused: it leaves the status item as it
// was, and touches nothing.
TEST_F(SyncLogicTest, NoRunWhileACleanupRuns) {
  writeLocal("/a.txt", "a", 0);
  {
    testing::HeldCleanupRun cleanup(CleanupManager::sharedInstance());
    AppLog::Capture log;
    manager_.sync();
    // The held cleanup occupies the global queue, so wait on the flag rather than the queue.
    while (manager_.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(log.contains("Failed:Sync Break for Cleanup Running"));
  }
  CleanupManager::resetSharedInstance();
  EXPECT_FALSE(manager_.cancelFlag());
  EXPECT_FALSE(QFile::exists(stateFile_));
  EXPECT_EQ(storeCalls(), 0);
  EXPECT_EQ(shell_->statusItem(), QStringList{});
  Dispatch::waitForGlobalQueue();
  drainMainQueue();
  EXPECT_EQ(browser_->shown, QStringList{"stopped"})
      << "a window that showed the click running shows it idle";
}

// Without the account's extension lists there is no run; while the shell still says online, the
// failed request has it check the connection and the run counts as failed.
TEST_F(SyncLogicTest, NoRunWithoutTheExtensionLists) {
  writeLocal("/a.txt", "a", 0);
  memory().account.setWebAPIURL("http://127.0.0.1:9");
  manager_.sync();
  waitUntilIdle(manager_);
  EXPECT_FALSE(manager_.cancelFlag());
  EXPECT_TRUE(manager_.errorFlag());
  EXPECT_EQ(shell_->failedTransferReports, 1);
  EXPECT_FALSE(QFile::exists(stateFile_));
  EXPECT_EQ(storeCalls(), 0);
}

// Whatever path started it, a run whose state could not be written has failed: the error flag,
// and after the message the error balloon rather than the finished one.
TEST_F(SyncLogicTest, AStateFileThatCannotBeWrittenIsAnErrorOfTheRun) {
  ASSERT_TRUE(QDir().mkpath(stateFile_));
  writeLocal("/a.txt", "a", 0);
  const SyncRunResult result = syncOnce();
  EXPECT_TRUE(result.completed);
  EXPECT_TRUE(manager_.errorFlag());
  ASSERT_TRUE(result.stateWriteError.has_value());
  const QString message = "Error: " + result.stateWriteError->description;
  EXPECT_EQ(shell_->messages, QStringList{message}) << "the title is the string table's text";
  EXPECT_EQ(cloudTree(), "/a.txt  0  a");

  makeCloudFolder("/CameraUpload");
  manager_.sync();
  waitUntilIdle(manager_);
  EXPECT_TRUE(manager_.errorFlag());
  EXPECT_EQ(shell_->messages.mid(1), (QStringList{started(), message, balloon("syncErrorBalloonMessage")}));
  EXPECT_EQ(shell_->statusItem(), kRunningItem + kFailedItem);
}

// A folder that left the sync has its records removed through the sync. A removal asked for
// while a run goes on returns at once and waits in the sync for the run's end: the run writes back
// the state it read before, which would otherwise bring the records back. Two removals lose
// neither, and both are out before the run counts as idle.
TEST_F(SyncLogicTest, StateRootsAreRemovedOnceTheRunningSyncHasEnded) {
  const SyncEntry recorded{"/p.jpg", "p.jpg", false, testing::kSyncBase, 3, {}};
  const QStringList photos{"/Photos", home("Pictures")};
  const QStringList music{"/Music", home("Music")};
  SyncState old;
  for (const QString& key : photos + music) old.setRoot(key, RootState{{recorded.path, recorded}});
  ASSERT_EQ(old.save(stateFile_), std::nullopt);
  makeCloudFolder("/CameraUpload");
  writeLocal("/a.txt", "a", 0);
  std::promise<void> uploading;
  std::promise<void> resume;
  std::shared_future<void> resumed = resume.get_future().share();
  onStore("/a.txt", [&] {
    uploading.set_value();
    resumed.wait();
  });
  manager_.sync();
  uploading.get_future().wait();

  manager_.removeStateRoots(photos);
  manager_.removeStateRoots(music);
  EXPECT_EQ(manager_.pendingStateRemovals(), photos + music);
  for (const QString& key : photos + music)
    EXPECT_TRUE(SyncState::load(stateFile_).contains(key))
        << "not while the sync runs: " << key.toStdString();
  resume.set_value();
  while (manager_.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const SyncState state = SyncState::load(stateFile_);
  waitUntilIdle(manager_);
  clearOnStore();

  for (const QString& key : photos + music) EXPECT_FALSE(state.contains(key)) << key.toStdString();
  EXPECT_EQ(recordedPaths(kCloudRoot), QStringList{"/a.txt"}) << "the run's own state was written";
  EXPECT_EQ(manager_.pendingStateRemovals(), QStringList());
}

// A removal never makes a state file, nor replaces one it cannot read.
TEST_F(SyncLogicTest, AStateFileThatIsMissingOrUnreadableIsLeftAsItIs) {
  manager_.removeStateRoots({"/Photos"});
  EXPECT_FALSE(QFile::exists(stateFile_));

  const QByteArray garbage = "not a property list";
  {
    QFile out(stateFile_);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(garbage);
  }
  manager_.removeStateRoots({"/Photos"});
  QFile in(stateFile_);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  EXPECT_EQ(in.readAll(), garbage);
}

}  // namespace
}  // namespace kc
