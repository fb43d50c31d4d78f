#include "ForgetPassword.h"

#include "Alerts.h"
#include "AppLog.h"
#include "StoredPassword.h"

namespace kc {

void forgetStoredPassword() {
  if (StoredPassword::removePassword()) return;
  KC_LOG("", "Failed:StoredPassword::removePassword");
  Alerts::show("errorDialogTitle", "removePasswordFailMessage", "ok");
}

}  // namespace kc
