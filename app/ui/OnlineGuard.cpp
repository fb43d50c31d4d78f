#include "OnlineGuard.h"

#include "Alerts.h"
#include "AppLog.h"
#include "DelegateState.h"

namespace kc {
namespace {

std::function<void()>& offlineRecheck() {
  static std::function<void()> recheck;  // main thread
  return recheck;
}

}  // namespace

bool onlineGuard(const DelegateState& state) {
  if (state.onlineFlag) return true;
  KC_LOG("M-99998", "offline");
  if (offlineRecheck()) offlineRecheck()();
  Alerts::show("errorDialogTitle", "offlineErrorMessage", "ok");
  return false;
}

void setOfflineRecheck(std::function<void()> recheck) { offlineRecheck() = std::move(recheck); }

}  // namespace kc
