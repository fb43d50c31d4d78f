/*
 * Holds a progress window's state and reports each change through one update callback. A run
 * starts in beginRun(), which stores the cancel handler, and ends in endRun(), which drops it; the
 * setters between them write one field each. The stored handler doubles as the marker that a
 * Cancel can still be reported.
 */
#include "ProgressWinController.h"

#include "Alerts.h"
#include "SharedInstance.h"

namespace kc {
namespace {

SharedInstance<ProgressWinController>& sharedWindow() {
  static SharedInstance<ProgressWinController> instance;
  return instance;
}

}  // namespace

ProgressWinController& ProgressWinController::sharedInstance() { return sharedWindow().get(); }

void ProgressWinController::resetSharedInstance() { sharedWindow().reset(); }

void ProgressWinController::beginRun(std::function<void()> onCancel, ProgressDisplay shown) {
  onCancel_ = std::move(onCancel);
  view_.display = std::move(shown);
  // The display passed in may be the one left by an earlier run, where Cancel had already turned
  // this off.
  view_.display.cancelEnabled = true;
  view_.visible = true;
  changed();
}

void ProgressWinController::endRun() {
  // With no handler left, a late cancelAction() returns at its first test, without asking the stop
  // question.
  onCancel_ = {};
  view_.display.busy = false;
  view_.visible = false;
  changed();
}

void ProgressWinController::prepare(ProgressDisplay shown) {
  view_.display = std::move(shown);
  changed();
}

void ProgressWinController::setBusy(bool busy) {
  view_.display.busy = busy;
  changed();
}

void ProgressWinController::setTitleText(const QString& text) {
  view_.display.titleText = text;
  changed();
}

void ProgressWinController::setFileName(const QString& name) {
  view_.display.fileName = name;
  changed();
}

void ProgressWinController::setProgressText(const QString& text) {
  view_.display.progressText = text;
  changed();
}

void ProgressWinController::setProgress(double percent) {
  view_.display.progress = percent;
  changed();
}

void ProgressWinController::setProceeded(const QString& text) {
  view_.display.proceeded = text;
  changed();
}

void ProgressWinController::setRemaining(const QString& text) {
  view_.display.remaining = text;
  changed();
}

void ProgressWinController::cancelAction() {
  if (!onCancel_) return;
  if (!stopQuestion_.isEmpty() &&
      Alerts::show("confirmDialogTitle", stopQuestion_, "yes", "no") != Alerts::kDefaultButton)
    return;
  // Taken before it runs: the handler may end the run, or the window may be asked again.
  const std::function<void()> onCancel = std::exchange(onCancel_, {});
  // The handler may have gone while the question was open, if the run ended or another Cancel was
  // confirmed meanwhile; then there is nothing left to report.
  if (!onCancel) return;
  view_.display.cancelEnabled = false;
  changed();
  onCancel();
}

void ProgressWinController::setViewUpdate(std::function<void()> update) { update_ = std::move(update); }

void ProgressWinController::changed() {
  if (update_) update_();
}

}  // namespace kc
