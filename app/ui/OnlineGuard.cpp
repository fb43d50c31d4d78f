/*
 * Gates commands on the delegate's online flag and, when it is off, on the installed recheck. The
 * whenOnline() overloads and onlineGuard() share one refusal, and all read the recheck from one
 * function-local static, which is empty until setOfflineRecheck() fills it.
 */
#include "OnlineGuard.h"

#include "Alerts.h"
#include "AppLog.h"
#include "DelegateState.h"

namespace kc {
namespace {

OfflineRecheck& offlineRecheck() {
  static OfflineRecheck recheck;  // main thread
  return recheck;
}

void refuseOffline() {
  KC_LOG("M-99998", "offline");
  Alerts::show("errorDialogTitle", "offlineErrorMessage", "ok");
}

}  // namespace

void checkOnline(const DelegateState& state, OnlineAnswer answered) {
  if (state.onlineFlag) {
    answered(true);
    return;
  }
  if (!offlineRecheck()) {
    answered(false);
    return;
  }
  offlineRecheck()(std::move(answered));
}

void whenOnline(const DelegateState& state, std::function<void()> proceed) {
  // The token lives as long as the program, so the owner test below passes; an empty weak pointer
  // would count as expired and drop the command.
  static const std::shared_ptr<const void> kNeverGone = std::make_shared<int>(0);
  whenOnline(state, kNeverGone, std::move(proceed));
}

void whenOnline(const DelegateState& state, std::weak_ptr<const void> owner, std::function<void()> proceed) {
  // Answered at once, the owner is the caller itself.
  if (state.onlineFlag) {
    proceed();
    return;
  }
  if (!offlineRecheck()) {
    refuseOffline();
    return;
  }
  offlineRecheck()([owner = std::move(owner), proceed = std::move(proceed)](bool online) {
    if (owner.expired()) return;
    if (online)
      proceed();
    else
      refuseOffline();
  });
}

bool onlineGuard(const DelegateState& state) {
  if (state.onlineFlag) return true;
  // The empty answer means nobody is told the result; the refusal below does not wait for it.
  if (offlineRecheck()) offlineRecheck()({});
  refuseOffline();
  return false;
}

void setOfflineRecheck(OfflineRecheck recheck) { offlineRecheck() = std::move(recheck); }

}  // namespace kc
