#include "ModalRun.h"

#include <QEventLoop>
#include <QPointer>
#include <condition_variable>
#include <mutex>

#include "AppLog.h"
#include "Bundle.h"
#include "Dispatch.h"
#include "ModalProgressWindow.h"
#include "ProgressWinController.h"

namespace kc {
namespace {

// The end of one phase's work, as the worker reports it to the waiting main thread.
struct PhaseEnd {
  std::mutex mutex;
  std::condition_variable finished;
  bool workDone = false;  // guarded by mutex
  // Main thread only: the loop to wake, null once runPhase() has left it.
  QPointer<QEventLoop> loop;
};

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
  ModalProgressWindow& shown = *window;
  auto run = std::make_shared<ModalRun>(PassKey{}, std::move(window));
  shown.showModalRun([weak = std::weak_ptr<ModalRun>(run)] {
    if (const std::shared_ptr<ModalRun> self = weak.lock()) self->cancelPressed();
  });
  return run;
}

void ModalRun::runPhase(std::function<void()> work, std::function<void()> cancel,
                        std::function<void()> quit) {
  phaseCancel_ = std::move(cancel);
  inPhase_ = true;
  if (cancelRequested_ && !cancelAsked_) askPhaseCancel();

  QEventLoop loop;
  const auto end = std::make_shared<PhaseEnd>();
  end->loop = &loop;
  Dispatch::async([self = shared_from_this(), end, work = std::move(work)] {
    work();
    {
      std::lock_guard lock(end->mutex);
      end->workDone = true;
    }
    end->finished.notify_all();
    // Posted after every update the work posted, so those have run when the loop ends.
    Dispatch::mainAsync([end] {
      if (end->loop) end->loop->quit();
    });
  });
  loop.exec();
  end->loop = nullptr;
  // The loop also ends when the application quits: the work is cancelled as by the user, so that
  // the wait below, which the work must end before the opener reads its results, is short.
  std::unique_lock lock(end->mutex);
  if (!end->workDone) {
    lock.unlock();
    cancelPressed();
    if (quit) quit();
    lock.lock();
  }
  end->finished.wait(lock, [&] { return end->workDone; });
  inPhase_ = false;
  phaseCancel_ = {};
}

void ModalRun::post(std::function<void()> update) {
  Dispatch::mainAsync([self = shared_from_this(), update = std::move(update)] {
    if (self->open_) update();
  });
}

void ModalRun::close() {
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
  if (const std::function<void()> cancel = std::exchange(phaseCancel_, {})) cancel();
}

}  // namespace kc
