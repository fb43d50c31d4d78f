/*
 * Turns the calls of a cleanup run into a snapshot of what its window shows, and the window's
 * button and close box into a stop request or a close. Each window operation goes through
 * change(), which edits the shared View at once under its mutex and then queues a notice on the
 * main queue. The view reads the snapshot when the notice runs, so it may see several changes at
 * once. showState() maps a state number to a display, and stopAction() decides between stopping
 * and closing.
 */
#include "CleanupWinController.h"

#include "AppLog.h"
#include "Bundle.h"
#include "Dispatch.h"

namespace kc {

CleanupWinController::CleanupWinController(CleanupManager& manager) : manager_(manager) {
  clearDisplay(shared_->view.display);
}

// The function given runs under a mutex that is not recursive, so it must not call view() or
// change(). It has finished when this returns, which is why callers may capture their arguments by
// reference.
void CleanupWinController::change(const std::function<void(View&)>& apply) {
  {
    std::lock_guard lock(shared_->mutex);
    apply(shared_->view);
  }
  // The controller may go before a queued call runs; the call then finds nothing to tell.
  Dispatch::mainAsync([weak = std::weak_ptr<Shared>(shared_)] {
    const std::shared_ptr<Shared> shared = weak.lock();
    if (!shared) return;
    std::function<void()> update;
    {
      std::lock_guard lock(shared->mutex);
      // Copied under the lock but called outside it, because the update function is expected to
      // call view(), which takes the same mutex.
      update = shared->update;
    }
    if (update) update();
  });
}

CleanupWinController::View CleanupWinController::view() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->view;
}

void CleanupWinController::setViewUpdate(std::function<void()> update) {
  std::lock_guard lock(shared_->mutex);
  shared_->update = std::move(update);
}

// Assigning a fresh display also sets the state back to idle, which lifts the block that
// showState() keeps while stopping.
void CleanupWinController::clearDisplay(CleanupDisplay& display) {
  display = CleanupDisplay{};
  display.rateText = QStringLiteral("--");
  display.buttonTitle = localized("stop");
}

void CleanupWinController::showState(CleanupDisplay& display, int state) {
  // Only 1 and 2 are ignored here; the end states still get through.
  if (display.state == CleanupState::kStopping &&
      (state == CleanupState::kPreparation || state == CleanupState::kRunning))
    return;
  // Leaves the bar, percentage and path alone, so a run at 42% still shows 42% when it is being
  // stopped.
  const auto working = [&display](const char* text) {
    display.stillImageVisible = false;
    display.animeImageVisible = true;
    display.stateText = localized(text);
  };
  const auto ended = [&display](const char* text) {
    clearDisplay(display);
    display.buttonTitle = localized("ok");
    display.stateText = localized(text);
  };
  switch (state) {
    case CleanupState::kPreparation:
      clearDisplay(display);
      working("preparationText");
      break;
    case CleanupState::kRunning:
      display.progressAnimating = true;
      working("cleanupRunningStatusWinMessage");
      break;
    case CleanupState::kStopping:
      display.buttonEnabled = false;
      working("cleanupStoppingStatusWinMessage");
      break;
    // Does not clear the display, unlike the other end states, so the bar and percentage stay
    // where the run left them.
    case CleanupState::kFinished:
      display.stillImageVisible = true;
      display.animeImageVisible = false;
      display.progressAnimating = false;
      display.pathText.clear();
      display.buttonTitle = localized("ok");
      display.stateText = localized("cleanupFinishStatusWinMessage");
      break;
    case CleanupState::kNothingToDo:
      ended("cleanupUnnecessaryStatusWinMessage");
      break;
    case CleanupState::kTimeoutError:
      ended("cleanupTimeoutErrorWinMessage");
      break;
    case CleanupState::kOtherError:
      ended("cleanupOtherErrorWinMessage");
      break;
    default:
      clearDisplay(display);
      break;
  }
  // Set last, because clearDisplay() in the cases above puts the state back to 0.
  display.state = state;
}

void CleanupWinController::showWindow() {
  change([](View& view) {
    view.visible = true;
    ++view.raiseCount;
  });
}

void CleanupWinController::closeWindow() {
  change([](View& view) {
    view.visible = false;
    clearDisplay(view.display);
  });
}

void CleanupWinController::changeState(int state) {
  change([state](View& view) { showState(view.display, state); });
}

void CleanupWinController::setPathTextField(const QString& text) {
  change([&text](View& view) { view.display.pathText = text; });
}

void CleanupWinController::setProgressField(double percent) {
  change([percent](View& view) {
    view.display.progressValue = percent;
    // The cast cuts off the fraction: 99.6 shows as "99%", so "100%" appears only once the value
    // reaches 100. The bar keeps the exact value.
    view.display.rateText = QString::asprintf("%d%%", int(percent));
  });
}

void CleanupWinController::awakeFromNib() {
  change([](View& view) {
    clearDisplay(view.display);
    showState(view.display, CleanupState::kIdle);
  });
}

bool CleanupWinController::stopAction() {
  KC_LOG("", "start Cleanup stopAction");
  // cancel() answers false when no run was executing; nobody else would then close the window, so
  // the caller may.
  if (!manager_.cancel()) return true;
  changeState(CleanupState::kStopping);
  return false;
}

void CleanupWinController::stopButtonAction() {
  if (stopAction()) closeWindow();
}

bool CleanupWinController::windowShouldClose() { return stopAction(); }

void CleanupWinController::windowWillClose() { closeWindow(); }

}  // namespace kc
