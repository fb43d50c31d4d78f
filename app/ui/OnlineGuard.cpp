#include "OnlineGuard.h"

#include "Alerts.h"
#include "AppLog.h"
#include "DelegateState.h"

namespace kc {

bool onlineGuard(const DelegateState& state) {
  if (state.onlineFlag) return true;
  KC_LOG("M-99998", "offline");
  Alerts::show("errorDialogTitle", "offlineErrorMessage", "ok");
  return false;
}

}  // namespace kc
