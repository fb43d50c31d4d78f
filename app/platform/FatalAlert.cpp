#include "FatalAlert.h"

#include "Alerts.h"
#include "Dispatch.h"
#include "ProcessExit.h"

namespace kc::FatalAlert {

void showAndExit() {
  Dispatch::mainSync([] {
    Alerts::show(QStringLiteral("errorDialogTitle"), QStringLiteral("fatalErrorMessage"),
                 QStringLiteral("ok"));
  });
  ProcessExit::exitProcess(-1);
}

}  // namespace kc::FatalAlert
