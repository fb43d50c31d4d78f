// What the status menu asks of the application delegate: the quit with its confirmation, and the
// delegate's steps of a logout (letting the cancelled runs end, the backend's and the account's
// logout, the login dialog again). The delegate hands its own to ShellFeatures when it starts;
// none() does nothing and answers "cancelled" (the menu before the delegate is there, tests).
//
// Thread safety: main thread only.
#pragma once

#include <memory>

namespace kc {

class DelegateActions {
 public:
  virtual ~DelegateActions() = default;
  static std::shared_ptr<DelegateActions> none();

  // The quit command: the confirmation, then the quit steps and the end of the process. False
  // when the user cancelled the quit.
  virtual bool terminate() = 0;
  // The session ends: the timers and the file-system watcher stop, the folder sync refuses to
  // start and a run that started meanwhile is cancelled. resumeStartingWork() undoes it once a new
  // login is in place.
  virtual void stopStartingWork() = 0;
  virtual void resumeStartingWork() = 0;
  // Waits, boundedly and with the event loop turning, for a cancelled sync or backup to end.
  virtual void waitForCancelledWork() = 0;
  // Logs the storage backend out, then the account; failures are only logged.
  virtual void logout() = 0;
  // The login (the dialog when `autoLogin` is false) and the account set-up; false when that
  // ended the process.
  virtual bool loginWithAuto(bool autoLogin) = 0;
};

}  // namespace kc
