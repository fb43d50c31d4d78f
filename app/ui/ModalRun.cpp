/*
 * Runs work on the pool behind a progress window while the caller waits in runPhase() with events
 * still handled. open() claims the window, one or more phases follow, and close() releases it. A
 * Cancel is remembered for the whole run and passed to the phase's cancel function.
 */
#include "ModalRun.h"

#include "AppLog.h"
#include "Bundle.h"
#include "Dispatch.h"
#include "ModalProgressWindow.h"
#include "PoolWait.h"
#include "ProgressWinController.h"

namespace kc {
namespace {

// The application's transfer progress window as a run opens it: the run's first state, then the
// window's own updates.
class TransferProgressWindow : public ModalProgressWindow {
 public:
  explicit TransferProgressWindow(ProgressDisplay shown) : shown_(std::move(shown)) {}
  bool modalRunShown() const override { return window().view().visible; }
  void showModalRun(std::function<void()> onCancel) override {
    window().beginRun(std::move(onCancel), shown_);
  }
  void hideModalRun() override { window().endRun(); }

 private:
  static ProgressWinController& window() { return ProgressWinController::sharedInstance(); }
  const ProgressDisplay shown_;
};

}  // namespace

std::shared_ptr<ModalRun> ModalRun::open(const QString& title) {
  ProgressDisplay shown;
  shown.title = title;
  shown.fileName = Bundle::mainBundle().localizedString(QStringLiteral("preparationText"));
  shown.busy = true;
  return open(std::make_shared<TransferProgressWindow>(shown), title);
}

std::shared_ptr<ModalRun> ModalRun::open(std::shared_ptr<ModalProgressWindow> window, const QString& name) {
  if (window->modalRunShown()) {
    KC_LOG("", "Failed:ModalRun::open:[%s] the progress window is held by another run", qUtf8Printable(name));
    return nullptr;
  }
  // Taken first, since the move below empties `window`.
  ModalProgressWindow& shown = *window;
  auto run = std::make_shared<ModalRun>(PassKey{}, std::move(window));
  // Weak, so that the window's stored handler does not keep the run alive.
  shown.showModalRun([weak = std::weak_ptr<ModalRun>(run)] {
    if (const std::shared_ptr<ModalRun> self = weak.lock()) self->cancelPressed();
  });
  return run;
}

void ModalRun::runPhase(std::function<void()> work, std::function<void()> cancel,
                        std::function<void()> quit) {
  phaseCancel_ = std::move(cancel);
  inPhase_ = true;
  // A Cancel pressed between phases was only recorded; it reaches this phase here, before its work
  // starts.
  if (cancelRequested_ && !cancelAsked_) askPhaseCancel();

  // A quit while the work runs cancels it as the user's Cancel would, so that the wait is short.
  runOnPoolAndWait(std::move(work), QEventLoop::AllEvents, [this, &quit] {
    cancelPressed();
    if (quit) quit();
  });
  inPhase_ = false;
  phaseCancel_ = {};
}

// open_ is tested when the update runs, not when it is posted, so one still queued at close() is
// dropped.
void ModalRun::post(std::function<void()> update) {
  Dispatch::mainAsync([self = shared_from_this(), update = std::move(update)] {
    if (self->open_) update();
  });
}

void ModalRun::close() {
  // Only the first close() hides the window; a repeat could take down a later run's.
  if (!open_.exchange(false)) return;
  window_->hideModalRun();
}

void ModalRun::cancelPressed() {
  cancelRequested_ = true;
  cancelRequested_.notify_all();
  if (inPhase_) askPhaseCancel();
}

void ModalRun::askPhaseCancel() {
  cancelAsked_ = true;
  // Emptied before the call, so a second Cancel in the same phase calls nothing.
  if (const std::function<void()> cancel = std::exchange(phaseCancel_, {})) cancel();
}

}  // namespace kc
