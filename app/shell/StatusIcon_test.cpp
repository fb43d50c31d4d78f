// The status item's icon and tooltip as the delegate's state, the record of running work and the
// preferences give them, the icon following the record's tokens, the busy animation's frames and its
// one-at-a-time rule, and which notifications go out. The bundle here has no string table, so every tooltip
// reads as its key.
#include "StatusIcon.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Bundle.h"
#include "Dispatch.h"
#include "FileAccessMark.h"
#include "MenuBarItem.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace kc {
namespace {

using std::chrono::milliseconds;

struct Notification {
  QString title, message;
  double timeout;
  bool operator==(const Notification&) const = default;
};

class RecordingNotifier : public DesktopNotifier {
 public:
  std::vector<Notification> shown;
  void notify(const QString& title, const QString& message, double timeoutSeconds) override {
    shown.push_back({title, message, timeoutSeconds});
  }
};

// A main queue that runs a step just before it queues the next task: what another thread did
// between deciding to post and posting.
class InterposingMainQueue : public ManualMainQueue {
 public:
  std::function<void()> beforeNextPost;
  void post(std::function<void()> task) override {
    if (const std::function<void()> before = std::exchange(beforeNextPost, nullptr)) before();
    ManualMainQueue::post(std::move(task));
  }
};

class StatusIconTest : public ::testing::Test {
 protected:
  StatusIconTest() {
    UserDefaults::resetStandardUserDefaults();
    Bundle::resetMainBundle();
    Dispatch::setMainQueue(mainQueue_);
    state_->onlineFlag = true;
    item_.setIconImage("icon_100_2_32");
    // Each image the item shows, once per change.
    item_.setViewUpdate([this] {
      if (frames_.empty() || frames_.back() != item_.iconImage()) frames_.push_back(item_.iconImage());
    });
    icon_->setMenuBarItem(&item_);
    icon_->setRunningWork(record_);
  }
  ~StatusIconTest() override {
    icon_->setMenuBarItem(nullptr);
    Dispatch::setMainQueue(nullptr);
    UserDefaults::resetStandardUserDefaults();
    Bundle::resetMainBundle();
  }

  static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
  void settle() { mainQueue_->drain(); }
  // Runs the animations started so far, and those they start, in order, on the test's thread.
  void runAnimations() {
    for (running_ = 0; running_ < animations_.size(); ++running_) {
      const std::function<void()> animation = animations_[running_];
      animation();
    }
    settle();
  }

  testing::TempHome home_;
  testing::TempDir noStrings_;
  testing::ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", noStrings_.str()};
  std::shared_ptr<InterposingMainQueue> mainQueue_ = std::make_shared<InterposingMainQueue>();
  std::shared_ptr<DelegateState> state_ = std::make_shared<DelegateState>();
  std::shared_ptr<RecordingNotifier> notifier_ = std::make_shared<RecordingNotifier>();
  bool loggedIn_ = true;
  const std::shared_ptr<RunningWork> record_ = RunningWork::make();
  std::vector<std::function<void()>> animations_;
  std::vector<milliseconds> pauses_;
  // Which animation (by the order they started) made each pause.
  std::vector<size_t> pausedBy_;
  size_t running_ = 0;
  // What happens during each pause of the animation, by its number from 0.
  std::function<void(size_t pause)> duringPause_ = [](size_t) {};
  MenuBarItem item_;
  std::vector<QString> frames_;
  const std::shared_ptr<StatusIcon> icon_ = std::make_shared<StatusIcon>(
      state_, notifier_,
      StatusIcon::Sources{
          [this] { return loggedIn_; },
          [this](std::function<void()> task) { animations_.push_back(std::move(task)); },
          [this](milliseconds pause) {
            pauses_.push_back(pause);
            pausedBy_.push_back(running_);
            duringPause_(pauses_.size() - 1);
          },
      });
};

TEST_F(StatusIconTest, UpdateMenuItemByLoginSyncAndMonochrome) {
  const struct {
    bool syncRunning, loggedIn, monochrome;
    int syncInterval;
    QString toolTip, image;
  } rows[] = {
      {true, true, false, 60, "appTitleTooltipMessage", "icon_100_32"},
      {true, false, true, 60, "appTitleTooltipMessage", "icon_114_32"},
      {false, false, false, 60, "loginRequestTooltipMessage", "icon_2_32"},
      {false, false, true, 60, "loginRequestTooltipMessage", "icon_2_32"},
      {false, true, false, 60, "appTitleTooltipMessage", "icon_100_2_32"},
      {false, true, false, 0, "appTitleTooltipMessage", "icon_1_32"},
      {false, true, true, 60, "appTitleTooltipMessage", "icon_101_32"},
      {false, true, true, 0, "appTitleTooltipMessage", "icon_101_32"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.image.toStdString() + " monochrome " + std::to_string(row.monochrome));
    const RunningWork::Token sync = row.syncRunning ? record_->hold(WorkKind::Sync) : RunningWork::Token();
    loggedIn_ = row.loggedIn;
    defaults().setBool(row.monochrome, "useMonochromeIcon");
    defaults().setInteger(row.syncInterval, "syncInterval");
    item_.setToolTip({});

    icon_->updateMenuItem();
    settle();

    EXPECT_EQ(item_.toolTip(), row.toolTip);
    EXPECT_EQ(item_.iconImage(), row.image);
    EXPECT_EQ(item_.iconImageRev(), row.image);
  }
}

TEST_F(StatusIconTest, UpdateMenuTooltipTakesTheFirstMatchingRow) {
  const struct {
    bool online;
    int fileaccessMode, syncMode, backupMode, syncInterval;
    QString toolTip;
  } rows[] = {
      {false, 1, 1, 1, 60, "offlineTooltipMessage"},
      {true, 1, 2, 1, 60, "fileAccessTooltipMessage"},
      {true, 0, 2, 1, 60, "backupWorkAndSyncStopTooltipMessage"},
      {true, 0, 2, 0, 60, "syncStopTooltipMessage"},
      {true, 0, 1, 1, 60, "syncWorkAndBackupWorkTooltipMessage"},
      {true, 0, 1, 0, 0, "syncWorkTooltipMessage"},
      {true, 0, 3, 1, 60, "backupWorkTooltipMessage"},
      {true, 0, 3, 0, 0, "syncSccessTooltipMessage"},
      {true, 0, 4, 1, 60, "backupWorkTooltipMessage"},
      {true, 0, 4, 0, 60, "syncErrorBalloonMessage"},  // never the success text after failures
      {true, 0, 0, 1, 0, "backupWorkTooltipMessage"},
      {true, 0, 0, 0, 0, "syncBeforeTooltipMessage"},
      {true, 0, 0, 0, 60, "appTitleTooltipMessage"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.toolTip.toStdString());
    state_->onlineFlag = row.online;
    state_->fileaccessMode = row.fileaccessMode;
    state_->syncMode = row.syncMode;
    state_->backupMode = row.backupMode;
    defaults().setInteger(row.syncInterval, "syncInterval");

    icon_->updateMenuTooltip();
    settle();

    EXPECT_EQ(item_.toolTip(), row.toolTip);
  }
}

TEST_F(StatusIconTest, UpdateMenuIconWhenOfflineOrIdleEndsTheAnimation) {
  const struct {
    bool online, syncRuns;
    int syncMode, syncInterval;
    QString image;
  } rows[] = {
      {false, true, 1, 60, "icon_2_32"},     // offline, whatever runs
      {true, true, 2, 60, "icon_100_3_32"},  // a stopping sync shows the pause until it ends
      {true, false, 2, 60, "icon_100_3_32"}, {true, false, 3, 0, "icon_100_2_32"},
      {true, false, 4, 60, "icon_2_32"},     {true, false, 0, 60, "icon_100_2_32"},
      {true, false, 0, 0, "icon_1_32"},      {true, false, 1, 0, "icon_1_32"},  // the mode alone is no run
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.image.toStdString());
    state_->onlineFlag = row.online;
    state_->syncMode = row.syncMode;
    state_->iconChangeFlag = true;
    defaults().setInteger(row.syncInterval, "syncInterval");
    const RunningWork::Token sync = row.syncRuns ? record_->hold(WorkKind::Sync) : RunningWork::Token();

    icon_->updateMenuIcon();
    settle();

    EXPECT_EQ(item_.iconImage(), row.image);
    EXPECT_EQ(item_.iconImageRev(), row.image);
    EXPECT_FALSE(state_->iconChangeFlag);
  }
  EXPECT_TRUE(animations_.empty());
}

TEST_F(StatusIconTest, ATokenOfTheRecordAnimatesTheIconUntilItIsReleased) {
  defaults().setInteger(60, "syncInterval");
  // Each kind that animates in turn: its token alone starts the animation, and its release during
  // the fourth pause ends it on the idle image.
  for (const WorkKind kind :
       {WorkKind::Sync, WorkKind::Backup, WorkKind::Restore, WorkKind::Import, WorkKind::BrowserTransfer}) {
    SCOPED_TRACE(int(kind));
    pauses_.clear();
    frames_ = {item_.iconImage()};
    animations_.clear();
    RunningWork::Token token = record_->hold(kind);
    // The main queue shows each frame during the pause that follows it.
    duringPause_ = [this, &token](size_t pause) {
      settle();
      if (pause == 3) token.release();
    };

    ASSERT_EQ(animations_.size(), 1u);
    runAnimations();

    EXPECT_EQ(frames_, (std::vector<QString>{"icon_100_2_32", "icon_100_1_32", "icon_100_0_32",
                                             "icon_100_1_32", "icon_100_0_32", "icon_100_2_32"}));
    EXPECT_EQ(pauses_, std::vector<milliseconds>(4, StatusIcon::kAnimationFrame));
    EXPECT_FALSE(state_->iconChangeFlag) << "the next busy update starts a new animation";
  }
  // The cleanup and the update check run without animating the icon.
  animations_.clear();
  const RunningWork::Token cleanup = record_->hold(WorkKind::Cleanup);
  const RunningWork::Token check = record_->hold(WorkKind::UpdateCheck);
  settle();
  EXPECT_TRUE(animations_.empty());
  EXPECT_EQ(item_.iconImage(), "icon_100_2_32");
}

// A cloud file window's transfer as the window runs one: its token on the record, then its file
// access mark on; at its end the token goes, then the mark. The record alone animates the icon, the
// mark only moves the tooltip, and offline the offline image stays throughout.
TEST_F(StatusIconTest, AWindowTransferAnimatesThroughItsTokenAndEndsOnTheIdleImage) {
  defaults().setInteger(60, "syncInterval");
  FileAccessMark mark(state_, icon_);
  const struct {
    bool online;
    QString toolTip, toolTipAfter;
    std::vector<QString> frames;
  } rows[] = {
      {true,
       "fileAccessTooltipMessage",
       "appTitleTooltipMessage",
       {"icon_100_2_32", "icon_100_1_32", "icon_100_0_32", "icon_100_1_32", "icon_100_2_32"}},
      {false, "offlineTooltipMessage", "offlineTooltipMessage", {"icon_100_2_32", "icon_2_32"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.online ? "online" : "offline");
    state_->onlineFlag = row.online;
    frames_ = {item_.iconImage()};
    animations_.clear();
    RunningWork::Token transfer = record_->hold(WorkKind::BrowserTransfer);
    mark.start();
    settle();
    EXPECT_EQ(item_.toolTip(), row.toolTip);
    const auto end = [&] {
      if (!mark.isFileAccessFlag()) return;
      transfer.release();
      mark.finish();
    };
    duringPause_ = [&](size_t pause) {
      settle();
      if (pause == 2) end();
    };

    runAnimations();
    end();
    settle();

    EXPECT_EQ(frames_, row.frames);
    EXPECT_EQ(animations_.size(), row.online ? 1u : 0u);
    EXPECT_FALSE(state_->iconChangeFlag);
    EXPECT_EQ(item_.toolTip(), row.toolTipAfter);
  }
}

TEST_F(StatusIconTest, TheIdleImageStaysWhenTheBusyStateEndsJustBeforeAFrameSwitch) {
  state_->syncMode = 1;
  RunningWork::Token sync = record_->hold(WorkKind::Sync);
  settle();
  // The sync ends after the animation saw it running and before its frame switch is queued.
  mainQueue_->beforeNextPost = [this, &sync] {
    state_->syncMode = 3;
    sync.release();
  };

  runAnimations();

  EXPECT_EQ(item_.iconImage(), "icon_100_2_32");
  EXPECT_EQ(item_.iconImageRev(), "icon_100_2_32");
  EXPECT_FALSE(state_->iconChangeFlag);
}

TEST_F(StatusIconTest, OneAnimationAtATime) {
  RunningWork::Token sync = record_->hold(WorkKind::Sync);
  RunningWork::Token backup = record_->hold(WorkKind::Backup);
  RunningWork::Token transfer = record_->hold(WorkKind::BrowserTransfer);
  EXPECT_EQ(animations_.size(), 1u) << "a busy update during an animation starts no second one";

  // An idle update and a busy one during the same pause: the new animation takes over, and the
  // one that paused ends instead of running beside it.
  duringPause_ = [&](size_t pause) {
    if (pause == 0) {
      sync.release();
      backup.release();
      transfer.release();
      sync = record_->hold(WorkKind::Sync);
    }
    if (pause == 2) sync.release();
  };
  runAnimations();

  EXPECT_EQ(animations_.size(), 2u);
  EXPECT_EQ(pausedBy_, (std::vector<size_t>{0, 1, 1}))
      << "one pause of the first animation, two of the second";
  EXPECT_FALSE(state_->iconChangeFlag);
}

TEST_F(StatusIconTest, APausedAnimationRunsNoFrameWhileTheNextOneIsBeingClaimed) {
  RunningWork::Token sync = record_->hold(WorkKind::Sync);
  // During the first pause the sync ends and another starts: its busy update has claimed the flag
  // but not yet numbered its animation when the paused one wakes (the record tells the icon
  // nothing of the second start here).
  duringPause_ = [&](size_t pause) {
    if (pause == 0) {
      sync.release();
      record_->setObserver({});
      sync = record_->hold(WorkKind::Sync);
      state_->iconChangeFlag = true;
    } else {
      sync.release();
    }
  };

  runAnimations();

  EXPECT_EQ(pauses_.size(), 1u) << "the paused animation ends instead of running beside the next one";
}

TEST_F(StatusIconTest, NotificationsGoOutOnlyWhenTheUserAskedForThem) {
  icon_->showDeskTopMessage("Kestrum Cloud", "not asked for", 10.0);
  defaults().setBool(false, "informationView");
  icon_->showDeskTopMessage("Kestrum Cloud", "turned off", 10.0);
  defaults().setBool(true, "informationView");
  icon_->showDeskTopMessage("Kestrum Cloud", "sync ended", 10.0);
  icon_->showDeskTopMessage("Error", "stays", 0.0);
  settle();

  EXPECT_EQ(notifier_->shown,
            (std::vector<Notification>{{"Kestrum Cloud", "sync ended", 10.0}, {"Error", "stays", 0.0}}));
}

TEST_F(StatusIconTest, WithoutAnItemNothingIsShownOrAnimated) {
  icon_->setMenuBarItem(nullptr);
  const RunningWork::Token sync = record_->hold(WorkKind::Sync);
  defaults().setBool(true, "informationView");

  icon_->updateMenuItem();
  icon_->updateMenuTooltip();
  icon_->updateMenuIcon();
  icon_->setMenuIconImage("icon_2_32");
  icon_->showDeskTopMessage("Kestrum Cloud", "still shown", 10.0);
  settle();

  EXPECT_EQ(item_.iconImage(), "icon_100_2_32");
  EXPECT_EQ(item_.toolTip(), "");
  EXPECT_TRUE(animations_.empty());
  EXPECT_FALSE(state_->iconChangeFlag);
  EXPECT_EQ(notifier_->shown.size(), 1u);
}

}  // namespace
}  // namespace kc
