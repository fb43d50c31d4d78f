/*
 * Asks through a two-button alert; any answer but the default button means no.
 */
#include "ConfirmQuestion.h"

#include "Alerts.h"

namespace kc {

bool confirmedByUser(const QString& messageKey) {
  return Alerts::show("confirmDialogTitle", messageKey, "ok", "cancel") == Alerts::kDefaultButton;
}

}  // namespace kc
