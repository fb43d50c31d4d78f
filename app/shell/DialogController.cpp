/*
 * Passes calls on to the installed session; without one, finishing a dialog does nothing.
 */
#include "DialogController.h"

#include "AppLog.h"

namespace kc {

int DialogController::runSession() {
  if (!session_) {
    KC_LOG("", "Failed:no dialog to show");
    return 0;
  }
  return session_->run();
}

void DialogController::finish(int code) {
  if (session_) session_->stop(code);
}

}  // namespace kc
