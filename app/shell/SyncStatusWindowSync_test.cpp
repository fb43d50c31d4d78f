// A folder sync of the fake service's demo account after a real start-up, with the sync status
// window and a recording status display handed to the start-up as the program's features: the
// folder sync reaches both only through the hooks the start-up installed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <optional>

#include "AppDelegate.h"
#include "DemoContent.h"
#include "FileManagerUtil.h"
#include "Paths.h"
#include "QtTestPrinters.h"
#include "SyncStatusWinController.h"
#include "UserDefaults.h"
#include "testsupport/FirstStartTestCloud.h"
#include "testsupport/ShellFeatureRecorder.h"

namespace kc {
namespace {

using testing::FirstStartTestCloud;

// What the status item was asked to show, with the sync mode at that moment: "tooltip 1", ...
class RecordingStatusDisplay : public StatusDisplay {
 public:
  explicit RecordingStatusDisplay(const DelegateState& state) : state_(state) {}
  void updateMenuItem() override { record("item"); }
  void updateMenuTooltip() override { record("tooltip"); }
  void updateMenuIcon() override { record("icon"); }
  void setMenuToolTip(const QString&) override { record("set tooltip"); }
  void setMenuIconImage(const QString& name) override { record("set icon " + name); }
  void menuItemNeedsDisplay() override {}
  void showDeskTopMessage(const QString&, const QString&, double) override {}

  QStringList shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  void record(const QString& what) {
    std::lock_guard lock(mutex_);
    shown_.append(what + ' ' + QString::number(state_.syncMode));
  }
  const DelegateState& state_;
  std::mutex mutex_;
  QStringList shown_;  // guarded by mutex_
};

class WindowFeatures : public testing::ShellFeatureRecorder {
 public:
  explicit WindowFeatures(const std::shared_ptr<DelegateState>& state)
      : status(std::make_shared<RecordingStatusDisplay>(*state)) {}
  std::shared_ptr<StatusDisplay> statusDisplay() override { return status; }
  std::shared_ptr<SyncStatusWindow> syncStatusWindow() override { return window; }

  const std::shared_ptr<RecordingStatusDisplay> status;
  const std::shared_ptr<SyncStatusWinController> window = std::make_shared<SyncStatusWinController>();
};

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// The sync status window's first line at a run's end (the string table's text for `key`), its
// time as a pattern.
QRegularExpression endLine(const char* key, const QString& rest = {}) {
  const QStringList parts = Bundle::mainBundle().localizedString(key).split(QStringLiteral("%1"));
  return QRegularExpression("^" + QRegularExpression::escape(parts.value(0)) +
                            R"(\d{4}/\d\d/\d\d \d\d:\d\d)" + QRegularExpression::escape(parts.value(1)) +
                            rest + "$");
}

// The demo account after a real start-up on the scripted HTTP backend, with the Sync folder's two
// demo files in the cloud and only the Sync folder, Desktop, CameraUpload and Movies synced.
class SyncStatusWindowSyncTest : public ::testing::Test {
 protected:
  SyncStatusWindowSyncTest() {
    EXPECT_EQ(fakecloud::SeedDemoContent(cloud.cloud().Model(), fakecloud::AccountProfile().secretKey),
              std::nullopt);
    FirstStartTestCloud::storeAgreedCredentials();
    Crypt::resetSharedInstance();
    AppDelegate::initialize();
    // Only the Sync folder comes down: the demo's own folders stay in the cloud.
    for (const char* key : {"syncDocuments", "syncPhotos", "syncMusic"})
      UserDefaults::standardUserDefaults().setBool(false, key);
    delegate.emplace(features, true, state);
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(Server::sharedInstance().loginFlag());

    // Two demo files put into the cloud's Sync folder come down. (An upload would need a file of
    // the user's own, which a test running as root cannot make: the scan leaves root's files out.)
    for (const fakecloud::DemoFile& file : fakecloud::DemoFiles()) {
      if (file.path != u"/Photos/Harbour at dusk.jpg" && file.path != u"/Documents/Welcome.txt") continue;
      const QString staged = Util::temporaryFile();
      writeFile(staged, QByteArray::fromStdString(file.bytes));
      const QString name = QString::fromStdU16String(file.path).section('/', -1);
      const std::shared_ptr<Storage> storage = Storage::storage();
      storage->uploadFromLocalPath(staged, "/Sync/" + name, QDateTime::currentDateTimeUtc(), false,
                                   "overwrite", {});
      EXPECT_EQ(storage->error(), std::nullopt);
    }
    state->onlineFlag = true;  // as the network check left it
    window().setViewUpdate([this] { displays.append(window().display()); });
  }

  SyncStatusWinController& window() { return *features->window; }
  void syncAndWait() {
    SyncManager::sharedInstance().sync();
    do {
      Dispatch::waitForGlobalQueue();
    } while (SyncManager::sharedInstance().isRunning());
    cloud.mainQueue().drain();
  }
  void expectTheSyncFolderCameDown() {
    for (const char* name : {"Harbour at dusk.jpg", "Welcome.txt"})
      EXPECT_TRUE(QFileInfo::exists(Paths::homeDirectory() + "/Sync/" + name)) << name;
  }

  FirstStartTestCloud cloud{2};
  const std::shared_ptr<DelegateState> state = std::make_shared<DelegateState>();
  const std::shared_ptr<WindowFeatures> features = std::make_shared<WindowFeatures>(state);
  std::optional<AppDelegate> delegate;
  QList<SyncStatusDisplay> displays;
};

TEST_F(SyncStatusWindowSyncTest, ADemoAccountSyncDrivesTheWindowAndTheStatusItem) {
  syncAndWait();

  expectTheSyncFolderCameDown();
  ASSERT_GE(displays.size(), 3);
  EXPECT_EQ(displays.front().stateText, Bundle::mainBundle().localizedString("syncRunningStatusWinMessage"));
  EXPECT_TRUE(displays.front().stateAnimeAnimating);
  // Each file named while it came down, and the direction's figures up to its end.
  QStringList paths;
  bool finished = false;
  for (const SyncStatusDisplay& display : displays) {
    if (!display.download.path.isEmpty() && !paths.contains(display.download.path))
      paths.append(display.download.path);
    finished = finished || (display.download.percentage == "100%" && display.download.progress == 100 &&
                            display.download.rate.endsWith(Bundle::mainBundle().localizedString("perSec")));
    EXPECT_EQ(display.upload.path, "") << "nothing goes up";
  }
  paths.sort();
  EXPECT_EQ(paths, (QStringList{"/Sync/Harbour at dusk.jpg", "/Sync/Welcome.txt"}));
  EXPECT_TRUE(finished);
  // Idle again at the end, with the time the run finished beside the still image.
  SyncStatusDisplay idle = SyncStatusWinController().display();
  EXPECT_TRUE(endLine("syncFinishedStatusWinMessage").match(window().display().stateText).hasMatch())
      << window().display().stateText.toStdString();
  idle.stateText = window().display().stateText;
  EXPECT_EQ(window().display(), idle);

  // The status item recomputed from the delegate's state: running, then finished.
  for (const QString asked : {"tooltip", "icon"}) {
    const QStringList lines = features->status->shown().filter(QRegularExpression("^" + asked + " "));
    ASSERT_FALSE(lines.isEmpty()) << asked.toStdString();
    EXPECT_EQ(lines.first(), asked + " 1");
    EXPECT_EQ(lines.last(), asked + " 3");
  }
  EXPECT_EQ(state->syncMode, 3);
  EXPECT_TRUE(cloud.alerts().shown().empty());
}

// A root whose cloud listing the service refuses: the other roots sync, and the window shows the
// warning mark with the time, the root and the reason, as the status item shows the error.
TEST_F(SyncStatusWindowSyncTest, ARunWhoseListingFailedShowsTheWarningAndTheRootWithItsReason) {
  cloud.cloud().Morvane().FailUnder("/Desktop", 503);
  syncAndWait();
  cloud.cloud().Morvane().ClearFaults();

  expectTheSyncFolderCameDown();
  const SyncStatusDisplay& shown = window().display();
  EXPECT_TRUE(shown.stateWarning);
  EXPECT_TRUE(shown.stateImageVisible);
  EXPECT_FALSE(shown.stateAnimeImageVisible);
  EXPECT_TRUE(endLine("syncErrorStatusWinMessage", R"(\n/Desktop: .+)").match(shown.stateText).hasMatch())
      << shown.stateText.toStdString();
  EXPECT_EQ(state->syncMode, 4);

  syncAndWait();
  EXPECT_FALSE(window().display().stateWarning);
  EXPECT_TRUE(endLine("syncFinishedStatusWinMessage").match(window().display().stateText).hasMatch())
      << window().display().stateText.toStdString();
  EXPECT_EQ(state->syncMode, 3);
}

}  // namespace
}  // namespace kc
