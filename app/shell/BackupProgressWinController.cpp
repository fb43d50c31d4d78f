/*
 * Holds the state of the backup's progress panel and passes a confirmed Stop to the run. Each
 * change is written to the view state first and then announced, so the view reads finished values.
 */
#include "BackupProgressWinController.h"

#include "Alerts.h"

namespace kc {

void BackupProgressWinController::setProgressText(const QString& text) {
  view_.progressText = text;
  changed();
}

void BackupProgressWinController::stopButtonAction() {
  if (!onStop_) return;
  if (Alerts::show("confirmDialogTitle", "backupStopConfirmMessage", "yes", "no") != Alerts::kDefaultButton)
    return;
  // Taken before it runs: the run may end meanwhile, or the button be pressed again.
  const std::function<void()> onStop = std::exchange(onStop_, {});
  // The run may have ended while the question was open; hideModalRun() then left no handler to
  // call.
  if (!onStop) return;
  view_.stopEnabled = false;
  changed();
  onStop();
}

void BackupProgressWinController::showModalRun(std::function<void()> onCancel) {
  onStop_ = std::move(onCancel);
  view_ = {.progressText = QString(), .animating = true, .stopEnabled = true, .visible = true};
  changed();
}

void BackupProgressWinController::hideModalRun() {
  // Dropping the handler makes a late Stop return before it asks anything.
  onStop_ = {};
  view_.animating = false;
  view_.visible = false;
  changed();
}

void BackupProgressWinController::changed() {
  if (update_) update_();
}

}  // namespace kc
