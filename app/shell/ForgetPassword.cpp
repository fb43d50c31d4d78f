#include "ForgetPassword.h"

#include "Alerts.h"
#include "AppLog.h"
#include "StoredPassword.h"

namespace kc {

void forgetStoredPassword() {
  const bool told = StoredPassword::removalPending();
  if (StoredPassword::removePassword()) return;
  KC_LOG("", "Failed:StoredPassword::removePassword");
  // A removal still pending since the last time was told then (a logout followed by a login
  // without saving the password asks for the same removal twice).
  if (!told) Alerts::show("errorDialogTitle", "removePasswordFailMessage", "ok");
}

}  // namespace kc
