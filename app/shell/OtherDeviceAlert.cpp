/*
 * Runs the alert, opens the login page if asked to, and ends the process. Both public functions
 * end in alertAndExit(); they differ in whether a logout comes first and in the text logged for a
 * page that fails.
 */
#include "OtherDeviceAlert.h"

#include "Alerts.h"
#include "AppLog.h"
#include "OtherDeviceAlertRequest.h"
#include "ProcessExit.h"
#include "Server.h"
#include "ServerStatus.h"

namespace kc {
namespace {

// The logger is a plain function pointer, so the lambdas passed for it must capture nothing.
void alertAndExit(const QString& loginID, void (*logFailedPage)(qint64 status)) {
  const int button = Alerts::current()->runModal(otherDeviceAlertRequest());
  if (button == Alerts::kAlternateButton) {
    const qint64 status = ServerStatus::of(Server::sharedInstance().redirectLoginView(loginID));
    if (status != ServerStatus::kSuccess) {
      logFailedPage(status);
      Alerts::show(QStringLiteral("errorDialogTitle"), QStringLiteral("userSiteFailMessage"),
                   QStringLiteral("ok"));
    }
  }
  ProcessExit::exitProcess(-1);
}

}  // namespace

// Does no logout first, since the login was refused.
void alertUsedOnOtherDevice(const QString& loginID) {
  alertAndExit(loginID, [](qint64 status) {
    KC_LOG("M-00070", "Failed:Server::redirectLoginView:[err=%lld]", status);
  });
}

void alertEngineStoppedOnOtherDevice() {
  Server& server = Server::sharedInstance();
  // The logout forgets the login ID, which the web login page still needs.
  const QString loginID = server.loginID();
  server.logout();
  alertAndExit(loginID, [](qint64 status) {
    KC_LOG("M-00070", "Failed:Server::edirectLoginView:[err=%lld]", status);
  });
}

}  // namespace kc
