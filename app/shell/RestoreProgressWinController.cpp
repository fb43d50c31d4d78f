/*
 * Holds the window's state in view_ and calls changed() after each edit so that the view reads it
 * again. showModalRun stores the run's stop handler, and stopButtonAction or hideModalRun takes it
 * away.
 */
#include "RestoreProgressWinController.h"

#include "Alerts.h"

namespace kc {

void RestoreProgressWinController::prepare(const QString& title, const QString& titleText,
                                           const QString& progressText) {
  // Replaces the whole display, so stopEnabled returns to true after a stopped run.
  view_.display = {.title = title, .titleText = titleText, .progressText = progressText, .animating = true};
  changed();
}

void RestoreProgressWinController::setProgressText(const QString& text) {
  view_.display.progressText = text;
  changed();
}

void RestoreProgressWinController::stopButtonAction() {
  if (!onStop_) return;
  if (Alerts::show("confirmDialogTitle", "restoreStopConfirmMessage", "yes", "no") != Alerts::kDefaultButton)
    return;
  // Taken before it runs: the run may end meanwhile, or the button be pressed again.
  const std::function<void()> onStop = std::exchange(onStop_, {});
  // Empty when hideModalRun() ran while the question was open: nothing is left to stop.
  if (!onStop) return;
  view_.display.stopEnabled = false;
  changed();
  onStop();
}

void RestoreProgressWinController::showModalRun(std::function<void()> onCancel) {
  onStop_ = std::move(onCancel);
  view_.display.stopEnabled = true;
  view_.visible = true;
  changed();
}

void RestoreProgressWinController::hideModalRun() {
  onStop_ = {};
  view_.display.animating = false;
  view_.visible = false;
  changed();
}

void RestoreProgressWinController::changed() {
  if (update_) update_();
}

}  // namespace kc
