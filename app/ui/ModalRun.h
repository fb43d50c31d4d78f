// Long work under a progress window, modal for the whole application: the browser's transfers
// under the application's transfer progress window, the settings restore and the backup download
// under the restore's own (ModalProgressWindow.h). The opener puts the window up with open(), runs
// one phase after another with runPhase() and takes the window down with close(); one run at a
// time holds a window, and open() refuses a second.
//
// A phase's work runs on Dispatch's pool while the main thread turns a QEventLoop (PoolWait.h);
// the worker's end is posted to the main queue, so the loop wakes as soon as the work is over and
// every update the work posted before it has run. Cancel (the window's button, Escape, its close box)
// sets cancelFlag() and asks the cancellation of the phase running then, once for the whole
// run: a Cancel while no phase runs (an alert over the window) is asked of the next phase. When
// the application quits while a phase's work runs, the loop ends early and the run cancels as if
// Cancel had been pressed, asks the phase's quit cancellation (even after a Cancel), then waits
// for the work's end.
//
// Lifetime: the run is shared by the opener, the workers and every handler they post; a handler
// that arrives after close() touches nothing. The opener closes the run: dropping it does not.
//
// Thread safety: open(), runPhase() and close() on the main thread, which must be Qt's (Dispatch's
// main queue the Qt one); post(), cancelFlag(), cancelRequested() and isOpen() any thread.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace kc {

class ModalProgressWindow;

class ModalRun : public std::enable_shared_from_this<ModalRun> {
 public:
  // Puts ProgressWinController::sharedInstance() up: the title, "preparationText", the counters
  // empty, the bar at 0 and busy (indeterminate, animated). Null (logged) while another run holds
  // the window: the nested loop of a run may start another opener.
  static std::shared_ptr<ModalRun> open(const QString& title);
  // Puts the given window up as it is (`name` for the log); null (logged) while another run holds
  // it.
  static std::shared_ptr<ModalRun> open(std::shared_ptr<ModalProgressWindow> window, const QString& name);

  // Runs `work` on Dispatch's pool and turns a QEventLoop until its end has been posted back;
  // a Cancel meanwhile sets cancelFlag() and calls `cancel` (may be empty) on the main thread, once.
  // `quit` (may be empty) is called on the main thread after that when the application quits
  // while the work runs: for what a user's Cancel leaves running but a quit must not wait for.
  void runPhase(std::function<void()> work, std::function<void()> cancel = {},
                std::function<void()> quit = {});
  // Set by the first Cancel of the run; never cleared.
  const std::atomic<bool>& cancelFlag() const { return cancelRequested_; }
  bool cancelRequested() const { return cancelRequested_; }
  // Runs `update` on the main thread while the run is open; dropped after close(). Any thread.
  void post(std::function<void()> update);
  // Takes the window down; idempotent.
  void close();
  bool isOpen() const { return open_; }

 private:
  struct PassKey {};

 public:
  ModalRun(PassKey, std::shared_ptr<ModalProgressWindow> window) : window_(std::move(window)) {}

 private:
  void cancelPressed();
  void askPhaseCancel();

  const std::shared_ptr<ModalProgressWindow> window_;
  std::atomic<bool> open_{true};
  std::atomic<bool> cancelRequested_{false};
  // Main thread only.
  bool cancelAsked_ = false;
  bool inPhase_ = false;
  std::function<void()> phaseCancel_;
};

}  // namespace kc
