#include "OtherDeviceAlert.h"

#include "Alerts.h"
#include "AppLog.h"
#include "OtherDeviceAlertRequest.h"
#include "ProcessExit.h"
#include "Server.h"
#include "ServerStatus.h"

namespace kc {

void alertUsedOnOtherDevice(const QString& loginID) {
  const int button = Alerts::current()->runModal(otherDeviceAlertRequest());
  if (button == Alerts::kAlternateButton) {
    const qint64 status = ServerStatus::of(Server::sharedInstance().redirectLoginView(loginID));
    if (status != ServerStatus::kSuccess) {
      KC_LOG("M-00070", "Failed:Server::redirectLoginView:[err=%lld]", status);
      Alerts::show(QStringLiteral("errorDialogTitle"), QStringLiteral("userSiteFailMessage"),
                   QStringLiteral("ok"));
    }
  }
  ProcessExit::exitProcess(-1);
}

}  // namespace kc
