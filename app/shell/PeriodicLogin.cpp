#include "PeriodicLogin.h"

#include "AppLog.h"
#include "FatalAlert.h"
#include "Server.h"
#include "ServerStatus.h"

namespace kc {

PeriodicLogin::PeriodicLogin(std::function<void()> serviceReached)
    : serviceReached_(std::move(serviceReached)) {}

bool PeriodicLogin::isActive() {
  if (Server::sharedInstance().loginFlag() || isInterrupted()) return true;
  sessionEnded();
  return false;
}

bool PeriodicLogin::isInterrupted() {
  if (!interrupted_) return false;
  const Server& server = Server::sharedInstance();
  // The user logged out: the session is over. Someone logged in meanwhile: the outage is.
  if (server.loginID().isEmpty())
    sessionEnded();
  else if (server.loginFlag())
    interrupted_ = false;
  return interrupted_;
}

bool PeriodicLogin::syncStoppedByOutage() { return isActive() && syncStoppedByOutage_; }

void PeriodicLogin::syncResumed() { syncStoppedByOutage_ = false; }

void PeriodicLogin::sessionEnded() {
  interrupted_ = false;
  syncStoppedByOutage_ = false;
}

PeriodicLogin::Result PeriodicLogin::relogin() {
  Server& server = Server::sharedInstance();
  // Read once: a logout on the main thread may clear them at any time.
  const QString loginID = server.loginID();
  const QString password = server.password();
  if (loginID.isEmpty()) {
    sessionEnded();
    return Result::LoggedOut;
  }
  // During an outage the session is still the user's: the account client reads the answer as it
  // would for a logged-in user (a changed password shows its own alert) and clears the flag again
  // on a failure.
  if (isInterrupted()) server.setLoginFlag(true);
  const std::optional<Error> failure = server.login(loginID, password, false);
  if (!failure) {
    serviceReached_();
    if (interrupted_.exchange(false)) KC_LOG("", "logged in again after the service was out of reach");
    return Result::LoggedIn;
  }
  switch (failure->code) {
    case Server::kTransportFailure:
    case Server::kNoNetwork:
      interrupted_ = true;
      syncStoppedByOutage_ = true;
      return Result::Unreachable;
    case ServerStatus::kUsedOnOtherDevice:
      sessionEnded();
      KC_LOG("", "Use Other Devcie");
      return Result::UsedOnOtherDevice;
    default:
      sessionEnded();
      return Result::Unrecoverable;
  }
}

bool PeriodicLogin::reloginOrStop(const std::function<void()>& beforeStopping) {
  const Result result = relogin();
  if (result == Result::LoggedIn) return true;
  if (beforeStopping) beforeStopping();
  if (result == Result::Unrecoverable) FatalAlert::showAndExit();
  return false;
}

}  // namespace kc
