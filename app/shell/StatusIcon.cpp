/*
 * Turns the sync, backup, login and connection state into the status item's image and tooltip, and
 * forwards notifications. An update picks its image or text on the calling thread and posts the
 * finished change to the main queue, where it is applied only if an item is set at that moment. A
 * busy update starts one background loop that posts frame switches; an idle or offline one ends
 * that loop before posting its own still image. The loop and the posted changes hold the shared
 * state rather than the icon object, so they may outlast it.
 */
#include "StatusIcon.h"

#include <thread>

#include "AppLog.h"
#include "Bundle.h"
#include "Dispatch.h"
#include "MenuBarItem.h"
#include "Server.h"
#include "UserDefaults.h"

namespace kc {
namespace {

const QString kAnimationFrameA = "icon_100_1_32";
const QString kAnimationFrameB = "icon_100_0_32";

bool hasPeriodicSync() { return UserDefaults::standardUserDefaults().integerForKey("syncInterval") != 0; }

// Sets both images to the same name but requests no redraw; callers follow it with
// setNeedsDisplay().
void showImage(MenuBarItem& item, const QString& imageName) {
  item.setIconImage(imageName);
  item.setIconImageRev(imageName);
}

}  // namespace

// Held by shared_ptr so that queued changes and a sleeping animation can still read it after the
// icon is destroyed.
struct StatusIcon::Shared {
  // Main thread only.
  MenuBarItem* item = nullptr;
  // Whether there is an item, for the other threads.
  std::atomic<bool> hasItem{false};
  // Grows by one with each animation started and each one ended by an idle or offline update;
  // the running animation, if any, carries the last.
  std::atomic<quint64> animationGeneration{0};
};

StatusIcon::Sources StatusIcon::Sources::product() {
  return {
      [] { return Server::sharedInstance().loginFlag(); },
      [](std::function<void()> task) { Dispatch::async(std::move(task)); },
      [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
  };
}

StatusIcon::StatusIcon(std::shared_ptr<DelegateState> state, std::shared_ptr<DesktopNotifier> notifier,
                       Sources sources)
    : state_(std::move(state)),
      notifier_(std::move(notifier)),
      sources_(std::move(sources)),
      shared_(std::make_shared<Shared>()) {}

// A running animation ends after its pause.
StatusIcon::~StatusIcon() { shared_->hasItem = false; }

// A change already queued when the item is swapped lands on the new item, and is dropped if the
// new item is null.
void StatusIcon::setMenuBarItem(MenuBarItem* item) {
  shared_->item = item;
  shared_->hasItem = item != nullptr;
}

void StatusIcon::setRunningWork(std::shared_ptr<RunningWork> runningWork) {
  // The observer holds the icon weakly, so the record does not keep it alive, and a token released
  // after the icon is gone does nothing.
  runningWork->setObserver([weak = weak_from_this()] {
    if (const std::shared_ptr<StatusIcon> icon = weak.lock()) icon->updateMenuIcon();
  });
  runningWork_.install(std::move(runningWork));
}

// Mode 2 silences only the sync: with a sync and a backup both running in mode 2 the result is
// still true, because of the backup.
bool StatusIcon::animates(const RunningWork& running, const DelegateState& state) {
  return running.isAnyRunning(
             {WorkKind::Backup, WorkKind::Restore, WorkKind::Import, WorkKind::BrowserTransfer}) ||
         (running.isRunning(WorkKind::Sync) && state.syncMode != 2);
}

void StatusIcon::onItem(std::shared_ptr<Shared> shared, std::function<void(MenuBarItem&)> change) {
  Dispatch::mainAsync([shared = std::move(shared), change = std::move(change)] {
    if (shared->item) change(*shared->item);
  });
}

void StatusIcon::updateMenuItem() {
  if (!shared_->hasItem) return;
  const bool monochrome = UserDefaults::standardUserDefaults().boolForKey("useMonochromeIcon");
  QString toolTip;
  QString image;
  // A running sync is tested before the login, so its image shows even when logged out.
  if (runningWork_.record()->isRunning(WorkKind::Sync)) {
    toolTip = localized("appTitleTooltipMessage");
    image = monochrome ? "icon_114_32" : "icon_100_32";
  } else if (!sources_.loggedIn()) {
    toolTip = localized("loginRequestTooltipMessage");
    image = "icon_2_32";
  } else {
    toolTip = localized("appTitleTooltipMessage");
    image = monochrome ? "icon_101_32" : hasPeriodicSync() ? "icon_100_2_32" : "icon_1_32";
  }
  onItem(shared_, [toolTip, image](MenuBarItem& item) {
    item.setToolTip(toolTip);
    showImage(item, image);
    item.setNeedsDisplay();
  });
}

void StatusIcon::updateMenuTooltip() {
  if (!shared_->hasItem) return;
  const int fileaccessMode = state_->fileaccessMode;
  const int syncMode = state_->syncMode;
  const int backupMode = state_->backupMode;
  KC_LOG(nullptr, "[updateMenuTooltip] fileaccessMode : %d", fileaccessMode);
  KC_LOG(nullptr, "[updateMenuTooltip] syncMode : %d", syncMode);
  KC_LOG(nullptr, "[updateMenuTooltip] backupMode : %d", backupMode);
  // The tooltip goes by the mode numbers, not by the record of running work that decides the
  // animation.
  const bool backup = backupMode == 1;
  const char* key = "appTitleTooltipMessage";
  if (!state_->onlineFlag)
    key = "offlineTooltipMessage";
  else if (fileaccessMode == 1)
    key = "fileAccessTooltipMessage";
  else if (syncMode == 2)
    key = backup ? "backupWorkAndSyncStopTooltipMessage" : "syncStopTooltipMessage";
  else if (syncMode == 1)
    key = backup ? "syncWorkAndBackupWorkTooltipMessage" : "syncWorkTooltipMessage";
  else if (syncMode == 3)
    key = backup ? "backupWorkTooltipMessage" : "syncSccessTooltipMessage";
  else if (syncMode == 4)
    key = backup ? "backupWorkTooltipMessage" : "syncErrorBalloonMessage";
  else if (backup)
    key = "backupWorkTooltipMessage";
  else if (syncMode == 0 && !hasPeriodicSync())
    key = "syncBeforeTooltipMessage";
  setMenuToolTip(localized(key));
}

void StatusIcon::updateMenuIcon() {
  if (!shared_->hasItem) return;
  const int fileaccessMode = state_->fileaccessMode;
  const int syncMode = state_->syncMode;
  const int backupMode = state_->backupMode;
  KC_LOG(nullptr, "[updateMenuIcon] fileaccessMode : %d", fileaccessMode);
  KC_LOG(nullptr, "[updateMenuIcon] syncMode : %d", syncMode);
  KC_LOG(nullptr, "[updateMenuIcon] backupMode : %d", backupMode);
  if (!state_->onlineFlag) {
    endAnimation();
    setMenuIconImage("icon_2_32");
    return;
  }
  if (animates(*runningWork_.record(), *state_)) {
    // The exchange succeeds only if the flag was false. With generation 4 and no animation, this
    // update claims the flag and starts generation 5; a second busy update finds the flag true,
    // leaves 5 alone and only asks for a redraw.
    bool idle = false;
    if (state_->iconChangeFlag.compare_exchange_strong(idle, true))
      updateMenuIconAnimation(++shared_->animationGeneration);
    menuItemNeedsDisplay();
    return;
  }
  // Must come before the image is posted. Frame switches queued earlier are then painted over by
  // that image, and later ones see a changed generation and do nothing.
  endAnimation();
  // A syncMode of 1 without a running sync also gets here: with "syncInterval" 0 it ends at
  // "icon_1_32".
  if (syncMode == 2)
    setMenuIconImage("icon_100_3_32");
  else if (syncMode == 4)
    setMenuIconImage("icon_2_32");
  else if (syncMode == 3 || hasPeriodicSync())
    setMenuIconImage("icon_100_2_32");
  else
    setMenuIconImage("icon_1_32");
}

void StatusIcon::endAnimation() {
  // The generation first: a busy update that claims the flag in between starts an animation that
  // the clearing then ends, so the flag never stays claimed without one.
  ++shared_->animationGeneration;
  state_->iconChangeFlag = false;
}

void StatusIcon::updateMenuIconAnimation(quint64 generation) {
  sources_.runInBackground([shared = shared_, state = state_, running = runningWork_.record(),
                            sleep = sources_.sleep, generation] {
    // The flag alone is not enough. If generation 5 sleeps while an idle update moves the count to
    // 6 and a busy one claims 7, the flag is true again, but 7 differs from 5 and the old loop
    // stops.
    const auto ours = [&] { return state->iconChangeFlag && shared->animationGeneration == generation; };
    if (!ours()) return;
    while (animates(*running, *state) && shared->hasItem) {
      // The busy state may end between the check above and this switch's turn on the main queue:
      // the idle update then ended this generation, and the image it posted stays.
      onItem(shared, [shared, generation](MenuBarItem& item) {
        if (shared->animationGeneration != generation) return;
        // Any image other than frame A is followed by A, so an animation coming from a still image
        // begins with A and then alternates.
        showImage(item, item.iconImage() == kAnimationFrameA ? kAnimationFrameB : kAnimationFrameA);
        item.setNeedsDisplay();
      });
      sleep(kAnimationFrame);
      // Leaves without clearing the flag, since by now it may belong to a newer animation.
      if (!ours()) return;
    }
    // The busy state ended first (or the item went): the next busy update starts a new one.
    if (shared->animationGeneration == generation) state->iconChangeFlag = false;
  });
}

// Needs no check for an item here, as onItem() makes it when the change runs.
void StatusIcon::setMenuToolTip(const QString& toolTip) {
  onItem(shared_, [toolTip](MenuBarItem& item) {
    item.setToolTip(toolTip);
    item.setNeedsDisplay();
  });
}

void StatusIcon::setMenuIconImage(const QString& imageName) {
  onItem(shared_, [imageName](MenuBarItem& item) {
    showImage(item, imageName);
    item.setNeedsDisplay();
  });
}

void StatusIcon::menuItemNeedsDisplay() {
  onItem(shared_, [](MenuBarItem& item) { item.setNeedsDisplay(); });
}

// The preference is read at the time of the call, so turning it off later does not hold back a
// notification already queued. The task shares ownership of the notifier and does not need the
// icon.
void StatusIcon::showDeskTopMessage(const QString& title, const QString& message, double timeoutSeconds) {
  if (!UserDefaults::standardUserDefaults().boolForKey("informationView")) return;
  Dispatch::mainAsync([notifier = notifier_, title, message, timeoutSeconds] {
    notifier->notify(title, message, timeoutSeconds);
  });
}

}  // namespace kc
