// The account login as the sync, daily and backup ticks renew it, and how they read the result.
//
// Each of those ticks logs in again with the credentials the account client holds, without the
// account-in-use alert. The client acts on a failure before the tick sees it: it stops the sync
// and the storage operations and clears its logged-in flag. Most failures end the session for
// good (the account is in use elsewhere, or the tick ends the process), but a login that only
// failed to reach the service (-999, -997) is an outage, not a logout: the session is then
// "interrupted", the ticks keep working for it, and the next sync, daily or backup tick logs in
// again. The interruption ends with a successful login (the logged-in flag is set again), with
// any other result, or when the credentials are gone (the user logged out).
//
// The failed login also stopped the folder sync: that stop is remembered until the sync tick has
// started the sync again, whichever tick ended the outage, so the sync resumes at the next sync
// tick rather than when its interval has passed.
//
// A successful login reports that the service was reached, so that the online state the ticks and
// the folder sync read is right before the tick goes on.
//
// Thread safety: any thread; the ticks of different timers may use it at the same time.
#pragma once

#include <atomic>
#include <functional>

namespace kc {

class PeriodicLogin {
 public:
  enum class Result {
    LoggedIn,
    // The user logged out meanwhile: nothing was sent and the session has ended.
    LoggedOut,
    // 124: the account is in use on another device; the session has ended.
    UsedOnOtherDevice,
    // -999 or -997: the service was not reached; the session is interrupted.
    Unreachable,
    // Anything else: the tick ends the process with the fatal alert.
    Unrecoverable,
  };

  explicit PeriodicLogin(std::function<void()> serviceReached);

  // True while the ticks have a session to work for: the user is logged in, or the session is
  // interrupted.
  bool isActive();
  // True while the last login failed only to reach the service and the credentials are held.
  bool isInterrupted();

  // True from an outage until syncResumed(), while there is a session.
  bool syncStoppedByOutage();
  void syncResumed();

  // Logs in again with the held credentials and reads the result; logs 124 as the ticks do.
  Result relogin();
  // relogin() as the ticks act on it: true when logged in. Otherwise beforeStopping runs first,
  // then an unrecoverable result ends the process through the fatal alert; false.
  bool reloginOrStop(const std::function<void()>& beforeStopping = {});

 private:
  void sessionEnded();

  const std::function<void()> serviceReached_;
  std::atomic<bool> interrupted_{false};
  std::atomic<bool> syncStoppedByOutage_{false};
};

}  // namespace kc
