// The alert for an account that is in use on another device, which the account server's login and
// the engine's refusal both end in: its default button "closeButtonMessageText" (1) closes the
// application, its alternate "useWebToolMessageText" (0) opens the service's login page in the
// browser. Escape and the window's close box answer the close button: dismissing the alert never
// opens the browser.
//
// Thread safety: stateless.
#pragma once

#include "Alerts.h"

namespace kc {

inline AlertRequest otherDeviceAlertRequest() {
  AlertRequest request{QStringLiteral("errorDialogTitle"),
                       QStringLiteral("useOtherErrorMessage"),
                       QStringLiteral("closeButtonMessageText"),
                       QStringLiteral("useWebToolMessageText"),
                       {},
                       {}};
  request.escapeButton = Alerts::kDefaultButton;
  return request;
}

}  // namespace kc
