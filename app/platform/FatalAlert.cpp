#include "FatalAlert.h"

#include "Alerts.h"
#include "Dispatch.h"
#include "ProcessExit.h"

namespace kc::FatalAlert {

void showAndExit() {
  // The exit follows the alert on the main thread, so the main loop runs no further and a second
  // fatal end waiting behind this one never shows its alert.
  Dispatch::mainSync([] {
    Alerts::show(QStringLiteral("errorDialogTitle"), QStringLiteral("fatalErrorMessage"),
                 QStringLiteral("ok"));
    ProcessExit::exitProcess(-1);
  });
}

}  // namespace kc::FatalAlert
