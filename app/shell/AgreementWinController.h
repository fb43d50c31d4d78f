// The terms-of-use dialog as its buttons and the start-up see it. showDialog() fetches the terms
// text from the service's web site ("<userSiteURL>/kestrumcloud/agreement.txt", one request of
// up to 60 s) and runs the dialog modally. The agree button stores "agreementFlag" and ends the
// dialog with 1; the disagree button asks the application to quit, and the dialog stays when the
// user cancels that quit.
//
// A fetch that fails, an answer with an HTTP status outside 2xx included, shows the alert
// "downloadAgreementFailMessage" and ends the process with status 1.
//
// Thread safety: main thread only.
#pragma once

#include <QString>
#include <functional>

#include "DialogController.h"

namespace kc {

class AgreementWinController : public DialogController {
 public:
  static constexpr int kFetchTimeoutSec = 60;
  static constexpr int kFetchFailedExitStatus = 1;

  // terminate: the application's quit command; true when the application is ending.
  explicit AgreementWinController(std::function<bool()> terminate);

  // Fetches the text and runs the dialog. True once the user agreed; false when the process was
  // ended (the fetch failed, or the user quit).
  bool showDialog();

  // The terms text the dialog shows.
  QString text() const { return text_; }

  void agreeButtonAction();
  void notAgreeButtonAction();

 private:
  bool fetchText();

  const std::function<bool()> terminate_;
  QString text_;
};

}  // namespace kc
