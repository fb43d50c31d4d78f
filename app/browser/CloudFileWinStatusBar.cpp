/*
 * Carries out the bar's actions and writes their results into the window's display, followed in
 * most cases by a notify so that the view redraws. Slow questions to the service go to the pool
 * through Dispatch::async and return through Dispatch::mainAsync, where a weak reference to alive_
 * tells whether the bar still exists before its members are touched. The sync button takes its
 * state from the shared SyncManager and the running work, so a click in one window has the
 * toolbars of all windows validated.
 */
#include "CloudFileWinStatusBar.h"

#include "Alerts.h"
#include "AppLog.h"
#include "BrowserWindowHooks.h"
#include "Bundle.h"
#include "CloudFileWindowDisplay.h"
#include "ConnectivityCheck.h"
#include "DelegateState.h"
#include "Dispatch.h"
#include "OnlineGuard.h"
#include "OnlineStateDisplay.h"
#include "Server.h"
#include "Storage.h"
#include "StorageUsageLine.h"
#include "SyncManager.h"
#include "TransferSession.h"

namespace kc {

CloudFileWinStatusBar::CloudFileWinStatusBar(std::shared_ptr<DelegateState> state,
                                             std::shared_ptr<StatusDisplay> status,
                                             CloudFileWindowDisplay& display, std::function<void()> notify)
    : state_(std::move(state)), status_(std::move(status)), display_(display), notify_(std::move(notify)) {}

void CloudFileWinStatusBar::stopResumeSyncButtonAction() {
  // Offline, a running sync can still be stopped; a start has the connection checked first.
  if (TransferSession::runningWork()->isRunning(WorkKind::Sync))
    stopOrStartSync();
  else
    whenOnline(*state_, alive_, [this] { stopOrStartSync(); });
}

// Looks up the running work again instead of relying on the caller's look, since the online check
// comes between the two on the start path. Cleanup is tested first, so a click during one ends
// with the alert and neither stops nor starts a sync.
void CloudFileWinStatusBar::stopOrStartSync() {
  SyncManager& sync = SyncManager::sharedInstance();
  const std::shared_ptr<RunningWork> running = TransferSession::runningWork();
  if (running->isRunning(WorkKind::Cleanup)) {
    KC_LOG("M-50002", "Failed:Sync Break for Cleanup Running");
    Alerts::show("errorDialogTitle", "syncForCleanupErrorMessageText", "ok");
    return;
  }
  // The run's own hooks reach the windows only when it starts or ends: the button shows the click
  // at once. sync() marks the run started before it returns.
  if (running->isRunning(WorkKind::Sync)) {
    sync.cancel();
  } else if (Alerts::current()->runModal({.titleKey = QStringLiteral("confirmDialogTitle"),
                                          .messageKey = QStringLiteral("syncConfirmMessage"),
                                          .defaultButtonKey = QStringLiteral("yes"),
                                          .alternateButtonKey = QStringLiteral("no"),
                                          .otherButtonKey = {},
                                          .messageArguments = {},
                                          .icon = AlertIcon::Question}) == Alerts::kDefaultButton) {
    sync.sync();
  } else {
    // Declining the question changed nothing, so the toolbars need no validation.
    return;
  }
  BrowserWindowHooks::validateEveryToolbar();
}

void CloudFileWinStatusBar::validateSyncButton() {
  const SyncManager& sync = SyncManager::sharedInstance();
  const QString image = sync.isRunning() ? QStringLiteral("icon_102_32") : QStringLiteral("icon_6_32");
  // The image has two states but the label three: a cancelled run that has not ended yet keeps the
  // running image, icon_102_32, and reads stoppingSyncMenuItemTitle. The cancel flag counts only
  // while a sync runs.
  const QString label = !sync.isRunning()   ? QStringLiteral("resumeStopMenuItemTitle")
                        : sync.cancelFlag() ? QStringLiteral("stoppingSyncMenuItemTitle")
                                            : QStringLiteral("stopSyncMenuItemTitle");
  display_.syncButtonImage = image;
  display_.syncButtonLabel = localized(label);
}

void CloudFileWinStatusBar::updateStorageInfo() {
  // Blanked before the query, so an old figure doesn't stand while the answer is pending; if the
  // query fails, the line stays empty.
  display_.usedAmountText.clear();
  display_.usedAmountValue = 0;
  notify_();
  Dispatch::async([this, alive = std::weak_ptr<bool>(alive_)] {
    const std::shared_ptr<Storage> storage = Storage::storage();
    const StorageInfo info = storage->getStorageInfo();
    // The error belongs to the call just made on this same storage object, so it is read right
    // after it and before the figure is used.
    const std::optional<Error> error = storage->error();
    if (error) {
      KC_LOG("", "Failed:Storage::getStorageInfo[%s]", qUtf8Printable(error->description));
      return;
    }
    Dispatch::mainAsync([this, alive, used = info.useSize] {
      // The check and the use both happen on the main thread, where the bar is also destroyed, so
      // it can't vanish between them.
      if (!alive.expired()) showStorageUsage(used);
    });
  });
}

void CloudFileWinStatusBar::showStorageUsage(quint64 usedBytes) {
  const StorageUsageLine line = storageUsageLine(usedBytes, Server::sharedInstance().storageCapacity());
  display_.usedAmountText = line.text;
  display_.usedAmountValue = line.percent;
  notify_();
}

// The test runs on the pool: it may wait a minute for the service.
void CloudFileWinStatusBar::onlineStatusButton() {
  KC_LOG(nullptr, "onlineStatusButton");
  // The enabled flag doubles as the mark of a running test: a second click before the result
  // arrives returns here and starts no second test.
  if (state_->onlineFlag || !display_.onlineStatusButtonEnabled) return;
  KC_LOG(nullptr, "onlineFlag:NO");
  display_.onlineStatusButtonEnabled = false;
  notify_();
  // The shared state and status are captured as owning copies because they are used even after the
  // bar is gone. What is reached through this has to wait for the alive check.
  Dispatch::async([this, alive = std::weak_ptr<bool>(alive_), state = state_, status = status_] {
    const bool reachable = IsOnline();
    Dispatch::mainAsync([this, alive, state, status, reachable] {
      // The application goes online even when this window closed meanwhile.
      if (reachable) {
        state->onlineFlag = true;
        KC_LOG(nullptr, "onlineFlag:YES");
      }
      // Shows the flag rather than this test's result: a failed test doesn't clear it, so if the
      // application went online by another way meanwhile, it is still shown online.
      showOnlineStateEverywhere(state->onlineFlag, *status);
      if (alive.expired()) return;
      // Enabled again after success as well, so the button is usable when a later offline state
      // makes it visible.
      display_.onlineStatusButtonEnabled = true;
      notify_();
    });
  });
}

void CloudFileWinStatusBar::setSyncIndicator(const QString& imageName, bool animating) {
  display_.syncSpinnerImage = imageName;
  display_.syncSpinnerAnimating = animating;
  notify_();
}

void CloudFileWinStatusBar::setBackupIndicator(const QString& imageName, bool animating) {
  display_.backupSpinnerImage = imageName;
  display_.backupSpinnerAnimating = animating;
  notify_();
}

void CloudFileWinStatusBar::setBackupStatusLabel(const QString& label) {
  display_.backupStatusLabel = label;
  notify_();
}

// Changes the button's visibility but not its enabled flag, so a test still under way keeps the
// button disabled.
void CloudFileWinStatusBar::showOnlineState(bool online) {
  display_.onlineText = localized(online ? QStringLiteral("online") : QStringLiteral("offline"));
  display_.onlineStatusButtonVisible = !online;
  notify_();
}

}  // namespace kc
