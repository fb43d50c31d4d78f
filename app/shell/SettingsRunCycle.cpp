/*
 * Runs one piece of work at a time under a modal progress window, with the main thread staying in
 * run() until the work ends. Each run's state is a Current object shared by the main thread and
 * the worker; its token marks the run in the record and its atomic flag tells running() when the
 * work is over. The stops go through the same object.
 */
#include "SettingsRunCycle.h"

#include <atomic>

#include "AppLog.h"
#include "ModalRun.h"

namespace kc {

struct SettingsRunCycle::Current {
  Current(std::function<void()> stop, std::function<void()> quit, RunningWork::Token token)
      : stop(std::move(stop)), quit(std::move(quit)), token(std::move(token)) {}

  void stopForQuit() const {
    if (stop) stop();
    if (quit) quit();
  }
  // The worker's last step.
  void end() {
    // The token goes first, so whoever sees running() turn false finds the record's mark already
    // released.
    token.release();
    workEnded = true;
  }

  const std::function<void()> stop;
  const std::function<void()> quit;
  RunningWork::Token token;  // released by the worker
  std::atomic<bool> workEnded{false};
};

SettingsRunCycle::SettingsRunCycle(WorkKind kind, QString stopQuestion)
    : kind_(kind), progress_(std::make_shared<ProgressWinController>(std::move(stopQuestion))) {}

SettingsRunCycle::~SettingsRunCycle() = default;

bool SettingsRunCycle::run(Run run) {
  // A run that holds the window keeps what it shows.
  if (current_ || progress_->modalRunShown()) {
    KC_LOG("", "Failed:%s:the progress window is held by another run", qUtf8Printable(run.name));
    return false;
  }
  const auto current = std::make_shared<Current>(run.stop, run.quit, runningWork_->hold(kind_));
  // Set before the window opens, so a run() started from the window's loop is refused.
  current_ = current;
  progress_->prepare(std::move(run.shown));
  const std::shared_ptr<ModalRun> modal = ModalRun::open(progress_, run.name);
  if (!modal) {
    // Without a window no worker starts, so the run is ended here; otherwise its mark would stay
    // in the record.
    current->end();
    current_.reset();
    return false;
  }
  if (run.windowUp) run.windowUp();
  modal->runPhase(
      [modal, current, work = std::move(run.work)] {
        work(modal);
        current->end();
      },
      [current] {
        if (current->stop) current->stop();
      },
      [current] {
        if (current->quit) current->quit();
      });
  modal->close();
  current_.reset();
  return true;
}

// Turns false at the work's end, while current_ still blocks a new run until the window is down.
bool SettingsRunCycle::running() const { return current_ && !current_->workEnded; }

void SettingsRunCycle::stopForQuit() {
  if (current_) current_->stopForQuit();
}

}  // namespace kc
