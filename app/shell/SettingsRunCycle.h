// The life cycle that the settings windows' runs (the manual backup, the restore and the backup
// download, the import) share: one run at a time under the run's own progress window, from its
// start until its worker has ended.
//
// run() marks the run running and takes a token of its kind from the record of running work,
// puts the window up showing what it was given (ModalRun), runs the work on Dispatch's pool while
// the main thread turns the window's loop, and takes the window down. The work's end (after
// whatever it cleans up) releases the token and ends running(); a quit that waits for running()
// to become false therefore never leaves the work's files behind. While a run holds the window a
// second run() is refused (logged) and nothing of it runs.
//
// The window's confirmed Stop calls the run's `stop` once; a quit (stopForQuit(), or the
// application leaving the window's loop) calls `stop` and then `quit`, for what a user's Stop
// lets finish but a quit must not wait for.
//
// Thread safety: run(), stopForQuit(), setRunningWork() and progress() on the main thread, which
// must be Qt's (ModalRun.h); running() on the main thread too, also while it waits without
// turning its loop (the work's end is an atomic flag). The work and what it posts hold the
// window (progress()) and their own state, never the cycle.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "ProgressWinController.h"
#include "RunningWork.h"

namespace kc {

class ModalRun;

class SettingsRunCycle {
 public:
  struct Run {
    // For the log.
    QString name{};
    // What the window shows when it comes up.
    ProgressDisplay shown{};
    // On Dispatch's pool; the ModalRun posts to the main thread while the window is up.
    std::function<void(const std::shared_ptr<ModalRun>&)> work{};
    // On the main thread once the window is up, before the work begins; may be empty.
    std::function<void()> windowUp{};
    // On the main thread at the confirmed Stop, and at a quit; may be empty.
    std::function<void()> stop{};
    // On the main thread at a quit, after `stop`; may be empty.
    std::function<void()> quit{};
  };

  // `kind`: what the run marks in the record; `stopQuestion`: the message key the window's Stop
  // asks first, empty for none.
  explicit SettingsRunCycle(WorkKind kind, QString stopQuestion = {});
  ~SettingsRunCycle();
  SettingsRunCycle(const SettingsRunCycle&) = delete;
  SettingsRunCycle& operator=(const SettingsRunCycle&) = delete;

  // The application's record of running work; until set, one of the cycle's own.
  void setRunningWork(std::shared_ptr<RunningWork> runningWork) { runningWork_ = std::move(runningWork); }

  // Runs `run` under the window until its work's end and the window is down; false when another
  // run holds the window (nothing ran).
  bool run(Run run);
  // True from run() until the work has ended.
  bool running() const;
  // The application quits: stops the run as described above; nothing when none runs.
  void stopForQuit();

  const std::shared_ptr<ProgressWinController>& progress() const { return progress_; }

 private:
  // One run's stops and end, shared by the main thread and the worker.
  struct Current;

  const WorkKind kind_;
  const std::shared_ptr<ProgressWinController> progress_;
  std::shared_ptr<RunningWork> runningWork_ = RunningWork::make();
  std::shared_ptr<Current> current_;  // from run() until the window is down
};

}  // namespace kc
