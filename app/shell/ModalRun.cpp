#include "ModalRun.h"

#include <QEventLoop>
#include <QPointer>
#include <condition_variable>
#include <mutex>

#include "AppLog.h"
#include "Bundle.h"
#include "Dispatch.h"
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

}  // namespace

std::shared_ptr<ModalRun> ModalRun::open(const QString& title) {
  if (ProgressWinController::sharedInstance().view().visible) {
    KC_LOG("", "Failed:ModalRun::open:[%s] the progress window is held by another run",
           qUtf8Printable(title));
    return nullptr;
  }
  auto run = std::make_shared<ModalRun>(PassKey{});
  ProgressDisplay shown;
  shown.title = title;
  shown.fileName = Bundle::mainBundle().localizedString(QStringLiteral("preparationText"));
  shown.busy = true;
  ProgressWinController::sharedInstance().beginRun(
      [weak = std::weak_ptr<ModalRun>(run)] {
        if (const std::shared_ptr<ModalRun> self = weak.lock()) self->cancelPressed();
      },
      shown);
  return run;
}

void ModalRun::runPhase(std::function<void()> work, std::function<void()> cancel) {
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
    lock.lock();
  }
  end->finished.wait(lock, [&] { return end->workDone; });
  inPhase_ = false;
  phaseCancel_ = {};
}

void ModalRun::setDeterminate() {
  if (open_) ProgressWinController::sharedInstance().setBusy(false);
}

void ModalRun::post(std::function<void(ProgressWinController&)> update) {
  Dispatch::mainAsync([self = shared_from_this(), update = std::move(update)] {
    if (self->open_) update(ProgressWinController::sharedInstance());
  });
}

void ModalRun::close() {
  if (!open_.exchange(false)) return;
  ProgressWinController::sharedInstance().endRun();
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
