#include "PeriodicLogin.h"

#include "AppLog.h"
#include "Server.h"
#include "ServerStatus.h"

namespace kc {

bool PeriodicLogin::isActive() { return Server::sharedInstance().loginFlag() || isInterrupted(); }

bool PeriodicLogin::isInterrupted() {
  if (!interrupted_) return false;
  const Server& server = Server::sharedInstance();
  // Someone else logged in meanwhile, or the user logged out: either way the outage is over.
  if (server.loginFlag() || server.loginID().isEmpty()) interrupted_ = false;
  return interrupted_;
}

PeriodicLogin::Result PeriodicLogin::relogin() {
  Server& server = Server::sharedInstance();
  // During an outage the session is still the user's: the account client reads the answer as it
  // would for a logged-in user (a changed password shows its own alert) and clears the flag again
  // on a failure.
  if (isInterrupted()) server.setLoginFlag(true);
  const std::optional<Error> failure = server.login(server.loginID(), server.password(), false);
  if (!failure) {
    if (interrupted_.exchange(false)) KC_LOG("", "logged in again after the service was out of reach");
    return Result::LoggedIn;
  }
  switch (failure->code) {
    case Server::kTransportFailure:
    case Server::kNoNetwork:
      interrupted_ = true;
      return Result::Unreachable;
    case ServerStatus::kUsedOnOtherDevice:
      interrupted_ = false;
      KC_LOG("", "Use Other Devcie");
      return Result::UsedOnOtherDevice;
    default:
      interrupted_ = false;
      return Result::Unrecoverable;
  }
}

}  // namespace kc
