// The application delegate: registers the user defaults, runs the start-up (version log, terms
// of use while not yet agreed, installation key, login and account set-up, the first cloud file
// window unless launched as a login item, the timers, the status item, and for a login item on a
// desktop without a tray the cloud file window after all) and the quit (the
// confirmation for a running sync or backup, then closing the windows, dropping the status item,
// giving the cancelled sync and backup time to end, logging the backend and the account out and
// saving the thumbnail index).
//
// It owns the small dialogs' controllers; ShellDialogViews gives them their windows. Whatever
// later parts of the shell build (cloud file windows, timers, status item, preferences, restore
// window) it reaches only through ShellFeatures; the status menu reaches the quit and the steps of
// a logout through the DelegateActions that start-up hands the features (until the delegate is
// destroyed).
//
// Every end of the process goes through ProcessExit: 0 after the quit steps, -1 on a fatal
// failure (without the quit steps), 1 when the terms of use cannot be fetched. When a test's exit
// hook lets the call return, the delegate does nothing further.
//
// Thread safety: main thread only, except state(), whose fields any thread may use.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "DelegateState.h"

namespace kc {

class AgreementWinController;
class InitImportGuideWinController;
class InitRestoreConfirmWinController;
class LoginWinController;
class ShellFeatures;

class AppDelegate {
 public:
  // How long a confirmed quit waits for the cancelled sync and backup to end before logging out.
  static constexpr std::chrono::milliseconds kQuitWaitLimit{10'000};

  // Registers the defaults that answer while the user has stored none. Call once, before the
  // first delegate is made.
  static void initialize();

  // launchedAsLoginItem: the program was started by the desktop's autostart entry. The state is
  // shared with the features that show it (the status item, the timers).
  AppDelegate(std::shared_ptr<ShellFeatures> features, bool launchedAsLoginItem,
              std::shared_ptr<DelegateState> state = std::make_shared<DelegateState>());
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // The start-up steps, in order; called from the event loop's first turn.
  void applicationDidFinishLaunching();

  // The quit command: the confirmation, then (when confirmed) the quit steps and the end of the
  // process with status 0. False when the user cancelled the quit; true otherwise (a test's exit
  // hook returned).
  bool terminate();
  // The quit without a confirmation (a termination signal, the end of the desktop session):
  // cancels what runs, then the quit steps and the end of the process with status 0.
  void quitWithoutQuestions();
  // A second start of the program handed over to this one; nothing once the quit began.
  void reopen();
  // Runs first in the quit steps (the program stops answering later starts there).
  void setQuitStartHandler(std::function<void()> handler);

  // True to quit; false when the user answered "no" to a running sync or backup. Cancels what
  // the user agreed to stop.
  bool applicationShouldTerminate();
  // The quit steps: the quit start handler, the timers and the watcher stopped and the folder sync
  // refusing to start (a run that started since the question is cancelled), windows closed and
  // status item dropped, a running
  // settings run (restore, backup download, import, manual backup) stopped; then, while the event
  // loop turns (without user input), a wait of up to kQuitWaitLimit for a cancelled sync, backup
  // or settings run to end (the sync and the backup write their state through the backend; the
  // restore puts back what it set aside; the import removes its item folder); then the logout and
  // the thumbnail index saved.
  void applicationWillTerminate();
  // Logs the storage backend out, then the account; failures are only logged.
  void logout();
  // The alert for an unrecoverable failure, then the end of the process with status -1.
  void alertFatalError();

  DelegateState& state() { return *state_; }

  AgreementWinController& agreementWinController();
  LoginWinController& loginWinController();
  InitRestoreConfirmWinController& initRestoreConfirmWinController();
  InitImportGuideWinController& initImportGuideWinController();

 private:
  // What the status menu reaches of the delegate, handed to the features.
  class Actions;

  void installServices();
  void startTimers();
  void stopStartingWork();
  void resumeStartingWork();
  void waitForCancelledWork();

  // Shared with the hooks the lower layers hold.
  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<ShellFeatures> features_;
  const bool launchedAsLoginItem_;
  // Set once the quit steps began; a later quit or reopen request then changes nothing.
  bool quitting_ = false;
  // Set from the first step of a quit or a logout until the logout's new login is in place.
  bool startsStopped_ = false;
  std::function<void()> quitStart_;

  // The dialogs' controllers and the account set-up that runs them.
  struct Dialogs;
  std::unique_ptr<Dialogs> dialogs_;
  const std::shared_ptr<Actions> actions_;
};

}  // namespace kc
