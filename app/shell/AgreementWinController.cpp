/*
 * Gets the user's consent to the terms before anything else goes on: showDialog() fetches the
 * text, then runs the session, whose result is set by finish() in the button actions. Agreeing
 * gives 1, and showDialog() counts other results as no consent.
 */
#include "AgreementWinController.h"

#include "Alerts.h"
#include "AppLog.h"
#include "Bundle.h"
#include "HttpConnection.h"
#include "ProcessExit.h"
#include "UserDefaults.h"

namespace kc {

AgreementWinController::AgreementWinController(std::function<bool()> terminate)
    : terminate_(std::move(terminate)) {}

bool AgreementWinController::showDialog() {
  if (!fetchText()) {
    Alerts::show("errorDialogTitle", "downloadAgreementFailMessage", "ok");
    ProcessExit::exitProcess(kFetchFailedExitStatus);
    // Reached when exitProcess() returns, as it does under test; the session must not run without
    // a text.
    return false;
  }
  return runSession() == 1;
}

bool AgreementWinController::fetchText() {
  text_.clear();
  UrlRequest request;
  request.url = QUrl(Bundle::mainBundle().infoString("userSiteURL") + "/kestrumcloud/agreement.txt");
  HttpConnection connection;
  connection.request(request, kFetchTimeoutSec);
  if (const std::optional<Error> error = connection.error()) {
    KC_LOG("", "Failed:HttpConnection::request[%s]", qUtf8Printable(error->description));
    return false;
  }
  // The HTTP client never fails on a status: an error page is not the terms.
  const int status = connection.response() ? connection.response()->statusCode : 0;
  // A missing response counts as status 0 and is refused here, as 404 is; text_ then stays empty.
  if (status < 200 || status > 299) {
    KC_LOG("", "Failed:HttpConnection::request[status=%d]", status);
    return false;
  }
  text_ = QString::fromUtf8(connection.data());
  return true;
}

void AgreementWinController::agreeButtonAction() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(true, "agreementFlag");
  // The flag is synchronized before the dialog ends.
  defaults.synchronize();
  finish(1);
}

void AgreementWinController::notAgreeButtonAction() {
  if (terminate_()) finish(0);
}

}  // namespace kc
