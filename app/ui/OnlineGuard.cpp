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

bool onlineGuard(const DelegateState& state) {
  if (state.onlineFlag) return true;
  if (offlineRecheck()) offlineRecheck()({});
  refuseOffline();
  return false;
}

void whenOnline(const DelegateState& state, std::function<void()> proceed) {
  if (state.onlineFlag) {
    proceed();
    return;
  }
  if (!offlineRecheck()) {
    refuseOffline();
    return;
  }
  offlineRecheck()([proceed = std::move(proceed)](bool online) {
    if (online)
      proceed();
    else
      refuseOffline();
  });
}

void setOfflineRecheck(OfflineRecheck recheck) { offlineRecheck() = std::move(recheck); }

}  // namespace kc
