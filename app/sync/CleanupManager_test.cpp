// Cleanup runs against the fake service: through the real client API library and engine for the
// engine's backend (the one that marks unfinished uploads), and through the scripted HTTP backend
// for the other. The window records what the run shows, as lines.
#include "CleanupManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>

#include "AppLog.h"
#include "Bundle.h"
#include "Dispatch.h"
#include "MorvaneServer.h"
#include "MorvaneStorage.h"
#include "OrvantaTestCloud.h"
#include "Paths.h"
#include "QtTestPrinters.h"
#include "morvane/testsupport/MorvaneTestAccount.h"
#include "testsupport/StorageTestAccount.h"

namespace kc {
namespace {

using namespace std::chrono_literals;
namespace udm = fakecloud::udm;

// Writes down each window call as one text line, so a test can compare a whole run with a list.
// The mutex is needed because the run calls in from the global queue while the test reads from its
// own thread.
class RecordingWindow : public CleanupWindow {
 public:
  void showWindow() override { record("show"); }
  void closeWindow() override { record("close"); }
  void changeState(int state) override {
    record(QString("state %1").arg(state));
    // Called after record() has released the mutex, so the callback may read lines() without a
    // deadlock. It runs on the thread that changed the state, which holds the run at that point
    // until it returns.
    if (onState) onState(state);
  }
  void setPathTextField(const QString& text) override { record("path " + text); }
  // arg() writes a double with up to six significant digits, so a third of the way reads "progress
  // 33.3333". removalLines() formats its numbers the same way, which keeps the two comparable.
  void setProgressField(double percent) override { record(QString("progress %1").arg(percent)); }

  QStringList lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // No lock guards this, so set it before the run starts.
  std::function<void(int)> onState;

 private:
  void record(const QString& line) {
    std::lock_guard lock(mutex_);
    lines_.append(line);
  }
  mutable std::mutex mutex_;
  QStringList lines_;
};

// Expected texts come from the string table, so the tests hold whatever its wording is.
QString text(const char* key) { return Bundle::mainBundle().localizedString(key); }

QString temporaryFolder() { return Paths::privateTemporaryDirectoryPath(); }

// Lines of a run that removed the files in the folders given, then the temporary folder.
QStringList removalLines(const QStringList& folders) {
  // Give one entry per removed file, in the order the run removes them; a folder with two such
  // files appears twice.
  QStringList lines{"show", "state 1", "state 2", "progress 0"};
  // The temporary folder counts as one more step. Three files make 4 steps, so the files end at
  // 25, 50 and 75 and the folder at 100; with no files the progress goes from 0 straight to 100.
  const int steps = int(folders.size()) + 1;
  for (int i = 0; i < folders.size(); ++i)
    lines << "path " + folders[i] << QString("progress %1").arg((i + 1) * 100.0 / steps);
  lines << "path " + text("cleanupTempDeleteWinMessage") << "progress 100"
        << "state 4";
  return lines;
}

// What every fixture shares: a manager with short pauses showing its runs in a recording window.
class CleanupRun {
 public:
  // The manager does not own the window. It is declared after it and so destroyed first, and its
  // destructor waits for a started run, so no run can call a window that is gone.
  CleanupRun() { manager.setWindow(&window); }
  // cleanup() only starts the run; waiting for the global queue makes the recorded lines complete.
  // Both flags must be down afterwards however the run ended, also after a stop.
  QStringList run() {
    manager.cleanup();
    Dispatch::waitForGlobalQueue();
    EXPECT_FALSE(manager.isCleanupProc());
    EXPECT_FALSE(manager.cancelFlag());
    return window.lines();
  }
  RecordingWindow window;
  CleanupManager manager{1ms};
};

// A failed ASSERT here leaves only this helper, not the test that called it.
void makeTemporaryFolderWithAFile() {
  const QString folder = Paths::privateTemporaryDirectory();
  ASSERT_FALSE(folder.isEmpty());
  QFile leftOver(folder + "/left-over.part");
  ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
}

class CleanupOrvantaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const QString& root : CleanupManager::kRoots) model().MakePath(root.toStdU16String());
  }
  fakecloud::AccountModel& model() { return env.model(); }
  uint64_t folder(const std::u16string& path) { return model().MakePath(path).entry.fileNo; }
  // The file is seeded with its content either way; only the cleared upload mark makes it one the
  // run should remove.
  uint64_t file(const std::u16string& folderPath, const std::u16string& name, bool finished) {
    const uint64_t number = model().SeedFile(folder(folderPath), name, "data").fileNo;
    if (!finished) model().SetUploadComplete(number, 0);
    return number;
  }
  bool exists(const std::u16string& path) { return model().FindPath(path).has_value(); }
  void login() { ASSERT_EQ(Storage::login(), std::nullopt); }

  // Declared before the run's fixture so that it is destroyed after it: a run still going at the
  // end of a test keeps its service until it has ended.
  testing::OrvantaTestCloud env;
  CleanupRun cleanup;
};

// Two files share the name b.txt but only one is unfinished, which shows that the mark decides and
// not the name.
TEST_F(CleanupOrvantaTest, UnfinishedFilesAreShreddedAndTheTemporaryFolderIsMadeAfresh) {
  file(u"/Sync/a", u"b.txt", false);
  file(u"/Sync", u"b.txt", true);
  file(u"/Documents", u"c.txt", false);
  file(u"/UserFolder/Work", u"d.txt", false);
  // A folder carrying the same mark must survive, since the run removes files only.
  model().SetUploadComplete(folder(u"/Music/half"), 0);
  makeTemporaryFolderWithAFile();
  login();

  EXPECT_EQ(cleanup.run(), removalLines({"/Sync/a", "/Documents", "/UserFolder/Work"}));
  EXPECT_FALSE(exists(u"/Sync/a/b.txt"));
  EXPECT_FALSE(exists(u"/Documents/c.txt"));
  EXPECT_FALSE(exists(u"/UserFolder/Work/d.txt"));
  EXPECT_TRUE(exists(u"/Sync/b.txt"));
  EXPECT_TRUE(exists(u"/Music/half"));
  // An empty bin shows that the files were removed for good and not just moved there.
  EXPECT_TRUE(model().Bin().empty());
  // Hidden entries are listed too, so a leftover dot file would also fail the comparison.
  EXPECT_EQ(QDir(temporaryFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"Thumbnail"});
}

// A stop asked for while no run executed is forgotten by the next run.
TEST_F(CleanupOrvantaTest, NothingToCleanUpEndsAtOnce) {
  file(u"/Sync", u"done.txt", true);
  // The temporary folder alone is enough to give a run work, so it has to be gone for the run to
  // reach state 5.
  std::filesystem::remove_all(temporaryFolder().toStdString());
  login();
  // With no run executing, cancel() answers false. Had the request carried over, the next run
  // would end with "close" instead of state 5.
  EXPECT_FALSE(cleanup.manager.cancel());

  EXPECT_EQ(cleanup.run(), (QStringList{"show", "state 1", "state 5"}));
  EXPECT_TRUE(exists(u"/Sync/done.txt"));
  // A run with nothing to do does not create the folder or its "Thumbnail" either.
  EXPECT_FALSE(QFileInfo::exists(temporaryFolder()));
}

TEST_F(CleanupOrvantaTest, AFailedRemovalEndsTheRunInItsErrorState) {
  const struct {
    int result;
    // With a single -916 the second request would succeed and the file would be removed, so the
    // fault has to cover both requests.
    int repeats;  // a time-out is asked once more
    int state;
  } cases[] = {{-916, 2, 6}, {-931, 1, 7}};
  file(u"/Sync", u"x1.txt", false);
  file(u"/Sync", u"x2.txt", false);
  login();
  for (const auto& c : cases) {
    // Each case has its own window, so its lines start empty. The wait below ends the run before
    // this window goes out of scope.
    RecordingWindow window;
    cleanup.manager.setWindow(&window);
    env.cloud().Udm().FailNext(udm::kDestroy, {fakecloud::ServerFault::Kind::Result, c.result}, c.repeats);
    cleanup.manager.cleanup();
    Dispatch::waitForGlobalQueue();
    EXPECT_EQ(window.lines(), (QStringList{"show", "state 1", "state 2", "progress 0", "path /Sync",
                                           QString("state %1").arg(c.state)}))
        << c.result;
    EXPECT_TRUE(exists(u"/Sync/x1.txt"));
    // The second file is still there because the first failure ends the run. It also means the
    // next case starts from the same two files.
    EXPECT_TRUE(exists(u"/Sync/x2.txt"));
  }
  // The manager still points at the last case's window, which no longer exists, so the fixture's
  // window is put back.
  cleanup.manager.setWindow(&cleanup.window);
}

TEST_F(CleanupOrvantaTest, AStopDuringTheListingRemovesNothingAndClosesTheWindow) {
  file(u"/Sync", u"x.txt", false);
  login();
  // The stop is sent from inside the run's own state 1 call, so it reaches a run that is certainly
  // executing and has not begun to remove anything. No state 3 is recorded, because that state
  // comes from the real window's controller and not from the run.
  cleanup.window.onState = [this](int state) {
    if (state == 1) {
      EXPECT_TRUE(cleanup.manager.cancel());
    }
  };
  EXPECT_EQ(cleanup.run(), (QStringList{"show", "state 1", "close"}));
  EXPECT_TRUE(exists(u"/Sync/x.txt"));
}

TEST_F(CleanupOrvantaTest, ARunRefusesWhileASyncABackupOrAnUploadRuns) {
  // Gives the run something it would remove, so that its survival proves the refusal.
  file(u"/Sync", u"x.txt", false);
  login();
  struct Running : CleanupHooks {
    Running(bool sync, bool backup, bool upload) : sync(sync), backup(backup), upload(upload) {}
    bool isSyncRunning() override { return sync; }
    bool isBackupRunning() override { return backup; }
    bool isBrowserUploadRunning() override { return upload; }
    bool sync, backup, upload;
  };
  // One service is on in each case, so the log line has to name exactly that one.
  const struct {
    const char* service;
    std::shared_ptr<CleanupHooks> running;
  } cases[] = {
      {"Sync", std::make_shared<Running>(true, false, false)},
      {"Backup", std::make_shared<Running>(false, true, false)},
      {"Upload", std::make_shared<Running>(false, false, true)},
  };
  for (const auto& c : cases) {
    RecordingWindow window;
    cleanup.manager.setWindow(&window);
    cleanup.manager.setHooks(c.running);
    AppLog::Capture log;
    cleanup.manager.cleanup();
    Dispatch::waitForGlobalQueue();
    // The reason follows state 7 because the real controller empties the path text when it shows
    // that state; sent before it, the message would be lost.
    EXPECT_EQ(window.lines(), (QStringList{"show", "state 7", "path " + text("cleanupBusyErrorWinMessage")}))
        << c.service;
    EXPECT_TRUE(log.contains(QString("Failed:Cleanup Break for %1 Running").arg(c.service)));
    // A refused run must not stay marked as running, since the sync and the backup refuse to start
    // while it is.
    EXPECT_FALSE(cleanup.manager.isCleanupProc());
  }
  cleanup.manager.setWindow(&cleanup.window);
  EXPECT_TRUE(exists(u"/Sync/x.txt"));
}

// The scripted HTTP backend has no mark for unfinished uploads: nothing is removed in the cloud.
class CleanupMorvaneTest : public ::testing::Test {
 protected:
  CleanupMorvaneTest() {
    for (const QString& root : CleanupManager::kRoots) account_.model().MakePath(root.toStdU16String());
  }
  testing::MorvaneTestAccount cloud_;
  testing::StorageTestAccount& account_ = cloud_.account;
  fakecloud::MorvaneServer& morvane_ = cloud_.morvane;
  CleanupRun cleanup;
};

TEST_F(CleanupMorvaneTest, OnlyTheTemporaryFolderIsCleanedUp) {
  fakecloud::AccountModel& model = account_.model();
  // The fake account marks the file unfinished, yet this backend cannot report it, so the file
  // must stay.
  model.SetUploadComplete(model.SeedFile(model.MakePath(u"/Sync").entry.fileNo, u"a.txt", "data").fileNo, 0);
  makeTemporaryFolderWithAFile();

  // The temporary folder is the only step, so the progress goes from 0 to 100 with no line for a
  // cloud folder.
  EXPECT_EQ(cleanup.run(), removalLines({}));
  EXPECT_TRUE(model.FindPath(u"/Sync/a.txt"));
  EXPECT_TRUE(QFileInfo(temporaryFolder() + "/Thumbnail").isDir());
}

}  // namespace
}  // namespace kc
