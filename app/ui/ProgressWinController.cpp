#include "ProgressWinController.h"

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
  view_.visible = true;
  changed();
}

void ProgressWinController::endRun() {
  onCancel_ = {};
  view_.visible = false;
  changed();
}

void ProgressWinController::setBusy(bool busy) {
  view_.display.busy = busy;
  changed();
}

void ProgressWinController::setFileName(const QString& name) {
  view_.display.fileName = name;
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
  // Taken before it runs: the handler may end the run, or the window may be asked again.
  const std::function<void()> onCancel = std::exchange(onCancel_, {});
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
